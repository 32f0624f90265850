// Shared by the OLE module's sources: the live-object counter of its COM
// objects.
#pragma once

#include <atomic>
#include <cstddef>

namespace orv::ole::detail {

std::atomic<std::size_t>& LiveObjects();

// Counts one live COM object for its lifetime.
struct LiveToken {
  LiveToken() { ++LiveObjects(); }
  LiveToken(const LiveToken&) : LiveToken() {}
  LiveToken& operator=(const LiveToken&) = default;
  ~LiveToken() { --LiveObjects(); }
};

}  // namespace orv::ole::detail
