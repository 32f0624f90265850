// Shared by the OLE module's sources: the live-object counter of its COM
// objects.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/ole/ole.h"

namespace orv::ole::detail {

std::atomic<std::size_t>& LiveObjects();

// Counts one live COM object for its lifetime.
struct LiveToken {
  LiveToken() { ++LiveObjects(); }
  LiveToken(const LiveToken&) : LiveToken() {}
  LiveToken& operator=(const LiveToken&) = default;
  ~LiveToken() { --LiveObjects(); }
};

// The IUnknown half of a COM object of interface I: a reference count
// (the last Release deletes it) and QueryInterface for the IIDs it answers.
template <class I>
class ComObject : public I {
 public:
  ComObject(std::initializer_list<const IID*> iids) : iids_(iids) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    for (const IID* iid : iids_)
      if (riid == *iid) {
        *object = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
      }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  LiveToken live_;
  std::atomic<ULONG> refs_{1};
  std::vector<const IID*> iids_;
};

}  // namespace orv::ole::detail
