// The table the resource compiler generates from res/ (one per program) and
// resources.cpp reads. Not part of the public API.
#pragma once

#include <cstddef>

#include "platform/res/dialog_template.h"
#include "platform/core/win_types.h"

namespace orv::res::detail {

struct ResourceEntry {
  const wchar_t* typeName;  // null: typeId is the type
  WORD typeId;
  const wchar_t* name;      // null: nameId is the name
  WORD nameId;
  const void* data;
  DWORD size;
};

struct StringEntry {
  UINT id;
  const wchar_t* text;
  int length;
};

struct ModuleData {
  const ResourceEntry* entries;
  std::size_t entryCount;
  const StringEntry* strings;  // sorted by id
  std::size_t stringCount;
  const orv::platform::DialogTemplate* dialogs;  // sorted by id
  std::size_t dialogCount;
};

// Defined by the generated source (orv_add_resources in platform/gdi.cmake).
extern const ModuleData kModule;

}  // namespace orv::res::detail
