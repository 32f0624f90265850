/*
 * Keeps a Win32 style registry in one text file with a parsed copy in memory. Operations take the
 * process-wide lock, turn the handle into a key path and look that path up in a map whose keys are
 * lower-cased. Readers first call Refresh, which parses the file again when it looks different;
 * writers go through Mutate, which also takes a lock file, reloads, applies the change and
 * rewrites the whole store. Names and text are held as UTF-8, and the W functions convert at the
 * edge.
 */
#include "platform/sys/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sys/fileapi.h"
#include "platform/core/handle_table.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"

namespace orv::platform {

namespace {

// ---- the store in memory ----

struct Value {
  // Empty for the key's default value. The spelling is kept as first stored, while lookups ignore
  // ASCII case.
  std::string name;
  DWORD type = REG_NONE;
  std::string data;  // string types: UTF-8 text without terminator; others: bytes
};

struct Key {
  std::string path;  // as first created, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE"
  // In order of insertion, which is also the index order of RegEnumValueW. Names are unique after
  // folding because writers look for an existing value first.
  std::vector<Value> values;
};

// These types are converted between wide text and UTF-8; the data of other types passes through as
// raw bytes.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Folds ASCII letters only, so "É" and "é" stay different names. The byte length does not change,
// and ChildNames depends on that when it uses a folded prefix's length to cut an unfolded path.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

using Keys = std::map<std::string, Key>;  // by folded path

// The order must match the predefined handle numbers, because RootName uses a handle's offset from
// the first root as the index here.
const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

bool IsRootPath(std::string_view folded) {
  for (const char* r : kRoots)
    if (folded == Fold(r)) return true;
  return false;
}

Value* FindValue(Key& k, std::string_view name) {
  const std::string f = Fold(name);
  for (Value& v : k.values)
    if (Fold(v.name) == f) return &v;
  return nullptr;
}

// ---- file format ----

const char kHex[] = "0123456789abcdef";

std::string Encode(std::string_view s, std::string_view extra) {
  std::string out;
  // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up are not negative: they would
  // pass the < 0x20 test and index kHex wrongly. Such bytes are written unchanged. Control
  // characters are escaped, so a line break in a value becomes "%0a" and the entry stays on one
  // line. '%' is escaped in every case, which makes decoding unambiguous.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%' || extra.find(static_cast<char>(c)) != extra.npos) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Both digits must be present: "%4" fails here, "%41" gives "A". On failure out holds a
    // partial result that must not be used.
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// These characters have a meaning in a value line: '=' ends the name, '[' opens a key line, ';'
// and '#' start comments, and a bare "@" is the default value. A value really named "@" is
// therefore written as "%40".
constexpr std::string_view kNameExtra = "=[];#@";
constexpr std::string_view kKeyExtra = "[]";

std::string TypeData(const Value& v) {
  auto hexBytes = [](std::string_view b) {
    std::string o;
    for (unsigned char c : b) {
      o.push_back(kHex[c >> 4]);
      o.push_back(kHex[c & 15]);
    }
    return o;
  };
  switch (v.type) {
    case REG_SZ: return "sz:" + Encode(v.data, {});
    case REG_EXPAND_SZ: return "expand_sz:" + Encode(v.data, {});
    case REG_MULTI_SZ: return "multi_sz:" + Encode(v.data, {});
    case REG_DWORD:
      // A REG_DWORD whose data is not 4 bytes long falls through to the hex form, so its exact
      // bytes and type survive a save and reload: the two bytes 01 02 become "hex(4):0102".
      // REG_QWORD works the same way with 8 bytes.
      if (v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        return buf;
      }
      break;
    case REG_QWORD:
      if (v.data.size() == 8) {
        std::uint64_t q;
        std::memcpy(&q, v.data.data(), 8);
        char buf[32];
        std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(q));
        return buf;
      }
      break;
    default: break;
  }
  // The type number is written in decimal, so types without a name of their own come back
  // unchanged. REG_BINARY bytes FF 00 become "hex(3):ff00".
  return "hex(" + std::to_string(v.type) + "):" + hexBytes(v.data);
}

bool ParseTypeData(std::string_view s, Value& v) {
  // Only the first colon separates type and data, so "sz:a:b" holds the text "a:b".
  std::size_t colon = s.find(':');
  if (colon == s.npos) return false;
  std::string_view type = s.substr(0, colon), data = s.substr(colon + 1);
  if (type == "sz" || type == "expand_sz" || type == "multi_sz") {
    v.type = type == "sz" ? REG_SZ : type == "expand_sz" ? REG_EXPAND_SZ : REG_MULTI_SZ;
    return Decode(data, v.data);
  }
  auto parseHex = [](std::string_view h, std::uint64_t& out) {
    // Sixteen hex digits fill 64 bits exactly, so this limit keeps the multiplication below from
    // overflowing.
    if (h.empty() || h.size() > 16) return false;
    out = 0;
    for (char c : h) {
      int d = HexDigit(c);
      if (d < 0) return false;
      out = out * 16 + static_cast<unsigned>(d);
    }
    return true;
  };
  std::uint64_t n;
  if (type == "dword" || type == "qword") {
    if (!parseHex(data, n)) return false;
    v.type = type == "dword" ? REG_DWORD : REG_QWORD;
    if (v.type == REG_DWORD) {
      // More than eight digits are accepted as long as the value fits: "dword:000000001" is 1,
      // while "dword:100000000" is refused.
      if (n > 0xFFFFFFFFu) return false;
      const DWORD d = static_cast<DWORD>(n);
      v.data.assign(reinterpret_cast<const char*>(&d), 4);
    } else {
      // The number is stored in host byte order, the same layout that TypeData copies back out and
      // that callers receive.
      v.data.assign(reinterpret_cast<const char*>(&n), 8);
    }
    return true;
  }
  if (type.substr(0, 4) == "hex(" && type.back() == ')') {
    // Takes what stands between the brackets: "hex(3)" has 6 characters, so one character from
    // offset 4 gives "3". "hex()" gives an empty number and is refused below.
    std::string num(type.substr(4, type.size() - 5));
    char* end = nullptr;
    unsigned long t = std::strtoul(num.c_str(), &end, 10);
    // *end is nonzero when something other than digits follows the number. An odd count of data
    // digits is refused because the loop below reads them in pairs.
    if (num.empty() || *end || t > 0xFFFFFFFFul || data.size() % 2) return false;
    v.type = static_cast<DWORD>(t);
    v.data.clear();
    for (std::size_t i = 0; i < data.size(); i += 2) {
      int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v.data.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
  }
  return false;
}

// Adds the key and every parent: "HKEY_USERS\A\B" makes entries for "HKEY_USERS", "HKEY_USERS\A"
// and "HKEY_USERS\A\B". ChildNames finds only keys with an entry of their own, so a missing parent
// would hide its whole branch. try_emplace leaves an existing entry's spelling and values alone.
void AddKeyWithParents(Keys& keys, const std::string& path) {
  std::size_t pos = 0;
  while (true) {
    std::size_t sep = path.find('\\', pos);
    std::string prefix = path.substr(0, sep);
    keys.try_emplace(Fold(prefix), Key{prefix, {}});
    if (sep == std::string::npos) break;
    pos = sep + 1;
  }
}

// Reads line by line and skips what it cannot understand instead of failing. Skipped lines and
// comments do not reach the map, so the next write of the store drops them.
Keys Parse(std::string_view text) {
  Keys keys;
  Key* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == text.npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cleared before the header is checked, so values below a bad header are skipped instead of
      // landing in the previous key.
      current = nullptr;
      std::string path;
      if (line.back() != ']' || !Decode(line.substr(1, line.size() - 2), path) || path.empty()) continue;
      const std::string root = Fold(path.substr(0, path.find('\\')));
      if (!IsRootPath(root)) continue;
      AddKeyWithParents(keys, path);
      // The entry exists by now. Inserting into a std::map does not move its elements, so the
      // pointer stays good while later keys are added.
      current = &keys[Fold(path)];
      continue;
    }
    std::size_t eq = line.find('=');
    if (!current || eq == line.npos) continue;
    Value v;
    std::string_view rawName = line.substr(0, eq);
    if (rawName == "@") {
      v.name.clear();
    } else if (!Decode(rawName, v.name)) {
      continue;
    }
    if (!ParseTypeData(line.substr(eq + 1), v)) continue;
    // When a name occurs twice, ignoring case, the later line wins but keeps the earlier position.
    if (Value* old = FindValue(*current, v.name)) {
      *old = std::move(v);
    } else {
      current->values.push_back(std::move(v));
    }
  }
  return keys;
}

std::string Serialize(const Keys& keys) {
  std::string out = "; Orvandel registry store. Written by the program: keep the format (see platform/registry.h).\n";
  for (const auto& [folded, key] : keys) {
    if (key.values.empty()) {
      // an empty key is kept only if nothing below it exists (its children imply it)
      auto next = keys.upper_bound(folded);
      if (next != keys.end() && next->first.compare(0, folded.size() + 1, folded + "\\") == 0) continue;
      // Roots count as existing without an entry, so an empty one need not be written.
      if (IsRootPath(folded)) continue;
    }
    out += "[" + Encode(key.path, kKeyExtra) + "]\n";
    for (const Value& v : key.values)
      out += (v.name.empty() ? std::string("@") : Encode(v.name, kNameExtra)) + "=" + TypeData(v) + "\n";
  }
  return out;
}

// ---- the store on disk ----

struct Signature {
  // Two missing files compare equal because the other fields keep their defaults, so an absent
  // store is not loaded again on each call.
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
  bool operator==(const Signature& o) const {
    // Device and inode reveal a file that was replaced by another one, size and time an edit in
    // place.
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

Signature SignatureOf(const std::string& path) {
  Signature s;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
  }
  return s;
}

struct KeyHandle {
  // A handle stores a path and not a pointer to the Key, because Refresh replaces the whole map.
  // If the key goes away, the handle still resolves and the operation reports ERROR_KEY_DELETED.
  std::string path;  // display path of the key
  REGSAM access;
};

// lock guards all the fields, and the functions that take a State& expect it to be held. It is not
// recursive, so code that holds it must not call an exported function that locks again. The lock
// file is taken after it, inside Mutate.
struct State {
  std::mutex lock;
  std::string overridePath;
  bool forcedReadOnly = false;
  std::string loadedPath;
  Signature loadedSig;
  // Setting this to false forces the next Refresh to read the file even if its signature is
  // unchanged.
  bool loaded = false;
  Keys keys;
  detail::HandleTable<KeyHandle, 0xB> handles;
};

State& S() {
  static auto* s = new State;
  return *s;
}

// Worked out anew on each call, in the order override, environment variable, configuration folder.
// An empty result means there is no place for the store: reads see no keys and writes are refused.
std::string StorePathLocked(State& s) {
  if (!s.overridePath.empty()) return s.overridePath;
  if (const char* env = std::getenv("ORVANDEL_REGISTRY"); env && *env) return env;
  const std::string config = XdgConfigHome();
  return config.empty() ? std::string() : join_path(config, std::string_view("orvandel/registry"));
}

// Lock held. Brings the in-memory copy up to date with the file.
void Refresh(State& s) {
  const std::string path = StorePathLocked(s);
  // Taken before the file is read. If the file changes in between, the older signature is the one
  // remembered, so the next call sees a difference and reads again.
  const Signature sig = SignatureOf(path);
  if (s.loaded && path == s.loadedPath && sig == s.loadedSig) return;
  std::string text;
  s.keys = sig.exists && ReadWholeFile(path, text) ? Parse(text) : Keys{};
  s.loadedPath = path;
  s.loadedSig = sig;
  s.loaded = true;
}

bool StoreWritable(State& s) {
  if (s.forcedReadOnly) return false;
  const std::string path = StorePathLocked(s);
  if (path.empty()) return false;
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
  // For a store that does not exist yet, the nearest existing folder above it decides, since the
  // missing ones would be created there. The climb ends at "/", which exists, or at "" for a
  // relative path.
  std::string folder(folder_of(path));
  while (!folder.empty() && ::access(folder.c_str(), F_OK) != 0) folder = std::string(folder_of(folder));
  return folder.empty() || ::access(folder.c_str(), W_OK) == 0;
}

// Lock held. Re-reads the store under its file lock, applies change (which
// returns an LSTATUS and whether it changed anything) and writes it back.
LSTATUS Mutate(State& s, const std::function<LSTATUS(Keys&, bool&)>& change) {
  if (!StoreWritable(s)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  const std::string path = StorePathLocked(s);
  const std::string folder(folder_of(path));
  if (!folder.empty() && !MakeDirectories(folder)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  // The lock is on a file beside the store, so it does not depend on the store existing or
  // remaining the same file. Closing the descriptor at the end releases it.
  const int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return static_cast<LSTATUS>(Win32ErrorFromErrno(errno, path));
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Another process may have written before the lock was gained, so the file is read again
  // whatever its signature says. Applying the change to the older copy would write back stale keys
  // and undo that process's work.
  s.loaded = false;
  Refresh(s);
  bool changed = false;
  LSTATUS rc = change(s.keys, changed);
  if (rc == static_cast<LSTATUS>(ERROR_SUCCESS) && changed) {
    if (!WriteFileAtomically(path, Serialize(s.keys), 0600)) {
      rc = static_cast<LSTATUS>(errno == EACCES || errno == EROFS || errno == EPERM ? ERROR_ACCESS_DENIED
                                                                                     : ERROR_WRITE_FAULT);
      s.loaded = false;  // memory is ahead of the file: reload next time
    } else {
      // Remembers the signature of the file just written, so the next Refresh does not parse this
      // process's own output.
      s.loadedSig = SignatureOf(path);
    }
  }
  ::close(lockFd);
  return rc;
}

// ---- handles ----

bool HasWriteRights(REGSAM access) {
  // Open and Create demand a writable store when one of these rights is asked for, so a read-only
  // store is reported when the key is opened and not at the first write.
  return access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000u /*DELETE*/ |
                   0x00040000u /*WRITE_DAC*/ | 0x00080000u /*WRITE_OWNER*/ | 0x10000000u /*GENERIC_ALL*/ |
                   0x40000000u /*GENERIC_WRITE*/);
}

const char* RootName(HKEY key) {
  const auto v = reinterpret_cast<std::uintptr_t>(key);
  for (unsigned i = 0; i < 4; ++i)
    if (v == reinterpret_cast<std::uintptr_t>(ORV_PREDEFINED_HKEY(0x80000000u + i))) return kRoots[i];
  return nullptr;
}

// Lock held. The key a handle stands for, with the rights it was opened with.
bool ResolveHandle(State& s, HKEY key, std::string& path, REGSAM& access) {
  if (const char* root = RootName(key)) {
    // Predefined roots need no opening and carry full rights. A read-only store is still
    // respected, because Mutate checks that separately.
    path = root;
    access = KEY_ALL_ACCESS;
    return true;
  }
  const KeyHandle* h = s.handles.Find(reinterpret_cast<std::uintptr_t>(key));
  if (!h) return false;
  path = h->path;
  access = h->access;
  return true;
}

// Appends a sub key (backslash separated; empty parts are skipped).
std::string JoinKey(const std::string& base, std::string_view sub) {
  std::string out = base;
  std::size_t pos = 0;
  while (pos <= sub.size()) {
    std::size_t sep = sub.find('\\', pos);
    if (sep == sub.npos) sep = sub.size();
    // Appended in two steps: a temporary "\\" + part trips GCC 12's false
    // -Wrestrict at -O3.
    if (sep > pos) {
      out += '\\';
      out.append(sub.substr(pos, sep - pos));
    }
    pos = sep + 1;
  }
  return out;
}

// The pointer is good until the key is erased or Refresh replaces the map, so it must not be kept
// after the lock is released.
Key* FindKey(Keys& keys, const std::string& path) {
  auto it = keys.find(Fold(path));
  return it == keys.end() ? nullptr : &it->second;
}

bool KeyExists(Keys& keys, const std::string& path) { return IsRootPath(Fold(path)) || FindKey(keys, path); }

LSTATUS NewHandle(State& s, std::string path, REGSAM access, PHKEY result) {
  // The table returns 0 when it cannot store the handle, and *result is then left as the caller
  // set it, which is null in Open and Create.
  std::uintptr_t h = s.handles.Insert(std::make_shared<KeyHandle>(KeyHandle{std::move(path), access}));
  if (!h) return static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY);
  *result = reinterpret_cast<HKEY>(h);
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

// ---- the operations, on UTF-8 names ----

constexpr LSTATUS kOk = static_cast<LSTATUS>(ERROR_SUCCESS);
LSTATUS Err(DWORD e) { return static_cast<LSTATUS>(e); }

LSTATUS Open(HKEY key, const char* sub, REGSAM access, PHKEY result) {
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  State& s = S();
  std::lock_guard<std::mutex> lk(s.lock);
  std::string base;
  REGSAM baseAccess;
  if (!ResolveHandle(s, key, base, baseAccess)) return Err(ERROR_INVALID_HANDLE);
  Refresh(s);
  // The handle may be older than the current store contents: another process can have deleted its
  // key since it was opened.
  if (!KeyExists(s.keys, base)) return Err(ERROR_KEY_DELETED);
  std::string path = JoinKey(base, sub ? sub : "");
  Key* k = FindKey(s.keys, path);
  if (!k && !IsRootPath(Fold(path))) return Err(ERROR_FILE_NOT_FOUND);
  if (HasWriteRights(access) && !StoreWritable(s)) return Err(ERROR_ACCESS_DENIED);
  // Uses the stored spelling, not the caller's, so the handle's path matches what enumeration
  // shows.
  return NewHandle(s, k ? k->path : path, access, result);
}

LSTATUS Create(HKEY key, const char* sub, REGSAM access, PHKEY result, LPDWORD disposition) {
  if (!result || !sub) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  State& s = S();
  std::lock_guard<std::mutex> lk(s.lock);
  std::string base;
  REGSAM baseAccess;
  if (!ResolveHandle(s, key, base, baseAccess)) return Err(ERROR_INVALID_HANDLE);
  const std::string wanted = JoinKey(base, sub);
  Refresh(s);
  // An existing key is opened without Mutate, so this works on a read-only store when only read
  // rights are asked for.
  if (Key* k = FindKey(s.keys, wanted); k || IsRootPath(Fold(wanted))) {  // open it
    if (HasWriteRights(access) && !StoreWritable(s)) return Err(ERROR_ACCESS_DENIED);
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return NewHandle(s, k ? k->path : wanted, access, result);
  }
  // Needed only to make a new key; opening an existing one above does not ask for it.
  if (!(baseAccess & KEY_CREATE_SUB_KEY)) return Err(ERROR_ACCESS_DENIED);
  std::string path;
  bool created = false;
  LSTATUS rc = Mutate(s, [&](Keys& keys, bool& changed) {
    if (!KeyExists(keys, base)) return Err(ERROR_KEY_DELETED);
    // Looked up again because another process may have created the key between the first look and
    // the file lock. created then stays false and the caller is told that the key was opened.
    if (Key* k = FindKey(keys, wanted)) {
      path = k->path;
      return kOk;
    }
    // keep the spelling of existing parents
    std::string built = base;
    std::string_view rest(wanted);
    // wanted begins with base, so rest is either empty or starts with a backslash.
    rest.remove_prefix(base.size());
    std::size_t pos = 0;
    while (pos < rest.size()) {
      // Searching from pos + 1 steps over the backslash that starts each part. For "\Software\App"
      // the parts are 0 to 9 and 9 to 13, which adds the key "Software" and then "App" below it.
      std::size_t sep = rest.find('\\', pos + 1);
      if (sep == rest.npos) sep = rest.size();
      std::string next = built + std::string(rest.substr(pos, sep - pos));
      auto [it, inserted] = keys.try_emplace(Fold(next), Key{next, {}});
      // try_emplace returns the existing entry if there is one, so the path continues with that
      // entry's spelling: creating "software\App" under "Software" gives "Software\App".
      built = it->second.path;
      pos = sep;
    }
    path = built;
    created = changed = true;
    return kOk;
  });
  if (rc != kOk) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return NewHandle(s, path, access, result);
}

// Result of a value lookup in the form a caller asked for.
struct Found {
  DWORD type;
  // Ready to hand out: text is already wide or narrow as asked and, except for REG_MULTI_SZ, ends
  // with its terminator.
  std::string bytes;
};

LSTATUS Lookup(HKEY key, const char* name, bool wide, Found& out) {
  State& s = S();
  std::lock_guard<std::mutex> lk(s.lock);
  std::string path;
  REGSAM access;
  if (!ResolveHandle(s, key, path, access)) return Err(ERROR_INVALID_HANDLE);
  if (!(access & KEY_QUERY_VALUE)) return Err(ERROR_ACCESS_DENIED);
  Refresh(s);
  Key* k = FindKey(s.keys, path);
  // A root may have no entry in the map. It still exists, so the value is what is missing, not the
  // key.
  if (!k) return Err(IsRootPath(Fold(path)) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
  const Value* v = FindValue(*k, name ? name : "");
  if (!v) return Err(ERROR_FILE_NOT_FOUND);
  out.type = v->type;
  if (!IsText(v->type)) {
    out.bytes = v->data;
  } else if (wide) {
    std::wstring w = from_utf8(v->data);
    // Single strings are stored without a terminator, so it is put back here. REG_MULTI_SZ keeps
    // the nulls it was stored with and gets no more.
    if (v->type != REG_MULTI_SZ) w.push_back(0);
    out.bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(wchar_t));
  } else {
    out.bytes = v->data;
    if (v->type != REG_MULTI_SZ) out.bytes.push_back(0);
  }
  return kOk;
}

LSTATUS Query(HKEY key, const char* name, bool wide, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (data && !dataSize) return Err(ERROR_INVALID_PARAMETER);
  Found f;
  LSTATUS rc = Lookup(key, name, wide, f);
  if (rc != kOk) return rc;
  if (type) *type = f.type;
  // Without dataSize the call only tests that the value exists and reports its type.
  if (!dataSize) return kOk;
  const auto need = static_cast<DWORD>(f.bytes.size());
  // Nothing is copied when the buffer is short, but the type and the needed size are set, so the
  // caller can try again. For "ab" in wide form need is 12: three characters of 4 bytes.
  if (data && *dataSize < need) {
    *dataSize = need;
    return Err(ERROR_MORE_DATA);
  }
  if (data) std::memcpy(data, f.bytes.data(), need);
  *dataSize = need;
  return kOk;
}

template <class F>
LSTATUS ChangeValues(HKEY key, F&& f) {
  // Checks the handle's rights, then runs f inside Mutate on the freshly loaded key. f must set
  // changed when it edits the key, otherwise the edit is not written to the file.
  State& s = S();
  std::lock_guard<std::mutex> lk(s.lock);
  std::string path;
  REGSAM access;
  if (!ResolveHandle(s, key, path, access)) return Err(ERROR_INVALID_HANDLE);
  if (!(access & KEY_SET_VALUE)) return Err(ERROR_ACCESS_DENIED);
  return Mutate(s, [&](Keys& keys, bool& changed) {
    Key* k = FindKey(keys, path);
    // The first value written to a root needs an entry to hold it. If f then fails, the empty
    // entry does no harm, because Serialize leaves out roots without values.
    if (!k && IsRootPath(Fold(path))) k = &keys.try_emplace(Fold(path), Key{path, {}}).first->second;
    if (!k) return Err(ERROR_KEY_DELETED);
    return f(*k, changed);
  });
}

LSTATUS SetValue(HKEY key, const char* name, DWORD type, std::string data) {
  return ChangeValues(key, [&](Key& k, bool& changed) {
    if (Value* v = FindValue(k, name ? name : "")) {
      v->type = type;
      // Moving is fine because Mutate runs the change at most once. The existing name keeps its
      // spelling; only type and data are replaced.
      v->data = std::move(data);
    } else {
      k.values.push_back(Value{name ? name : "", type, std::move(data)});
    }
    changed = true;
    return kOk;
  });
}

LSTATUS DeleteValue(HKEY key, const char* name) {
  return ChangeValues(key, [&](Key& k, bool& changed) {
    const std::string f = Fold(name ? name : "");
    for (auto it = k.values.begin(); it != k.values.end(); ++it) {
      if (Fold(it->name) == f) {
        k.values.erase(it);
        changed = true;
        return kOk;
      }
    }
    return Err(ERROR_FILE_NOT_FOUND);
  });
}

std::vector<std::string> ChildNames(const Keys& keys, const std::string& path) {
  std::vector<std::string> out;
  // The trailing backslash keeps "A" from matching its sibling "AB". The map is sorted, so
  // everything below the key forms one run that starts at lower_bound.
  const std::string prefix = Fold(path) + "\\";
  for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    // Another backslash after the prefix means a deeper key, which is left out. The returned name
    // is cut from the path in its original spelling.
    if (it->first.find('\\', prefix.size()) == std::string::npos) out.push_back(it->second.path.substr(prefix.size()));
  }
  return out;
}

LSTATUS CopyName(const std::string& name, LPWSTR out, LPDWORD chars) {
  if (!out || !chars) return Err(ERROR_INVALID_PARAMETER);
  std::wstring w = from_utf8(name);
  // On entry *chars is the buffer size including the terminator, on success the length without it.
  // With ERROR_MORE_DATA it is left unchanged.
  if (w.size() + 1 > *chars) return Err(ERROR_MORE_DATA);
  std::wmemcpy(out, w.c_str(), w.size() + 1);
  *chars = static_cast<DWORD>(w.size());
  return kOk;
}

// W data to the stored form.
bool WideData(DWORD type, const BYTE* data, DWORD size, std::string& out) {
  if (!data && size) return false;
  if (!IsText(type)) {
    out.assign(reinterpret_cast<const char*>(data), size);
    return true;
  }
  // Bytes beyond the last whole wchar_t are dropped: 10 bytes give two characters.
  std::wstring w(size / sizeof(wchar_t), L'\0');
  if (!w.empty()) std::memcpy(w.data(), data, w.size() * sizeof(wchar_t));
  // Cuts at the first null. The wstring adds its own terminator, so data sent without one is
  // handled as well. REG_MULTI_SZ is not cut, since nulls separate its strings.
  if (type != REG_MULTI_SZ) w.resize(std::wcslen(w.c_str()));
  out = to_utf8(w);
  return true;
}

bool NarrowData(DWORD type, const BYTE* data, DWORD size, std::string& out) {
  if (!data && size) return false;
  out.assign(reinterpret_cast<const char*>(data), size);
  // The same cut at the first null as in WideData. The bytes are stored as they come, so callers
  // must pass UTF-8.
  if (IsText(type) && type != REG_MULTI_SZ) out.resize(std::strlen(out.c_str()));
  return true;
}

}  // namespace

std::string RegistryStorePath() {
  std::lock_guard<std::mutex> lk(S().lock);
  return StorePathLocked(S());
}

void SetRegistryStorePath(const std::string& path) {
  std::lock_guard<std::mutex> lk(S().lock);
  // Open handles stay valid and are looked up by path in the new store from now on.
  S().overridePath = path;
  S().loaded = false;
}

void SetRegistryReadOnly(bool readOnly) {
  std::lock_guard<std::mutex> lk(S().lock);
  // Also affects handles that are already open for writing, because Mutate asks StoreWritable each
  // time.
  S().forcedReadOnly = readOnly;
}

std::optional<std::wstring> RegistryReadString(HKEY root, std::wstring_view subKey, std::wstring_view name) {
  HKEY k;
  if (RegOpenKeyExW(root, std::wstring(subKey).c_str(), 0, KEY_READ, &k) != kOk) return std::nullopt;
  Found f;
  // Fetches value and type in one step under the lock, so no buffer has to be sized first and the
  // value cannot change between two calls.
  LSTATUS rc = Lookup(k, to_utf8(name).c_str(), true, f);
  RegCloseKey(k);
  // REG_MULTI_SZ passes too: its inner nulls stay in the result and only the trailing ones are
  // removed below.
  if (rc != kOk || !IsText(f.type)) return std::nullopt;
  std::wstring w(f.bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), f.bytes.data(), w.size() * sizeof(wchar_t));
  while (!w.empty() && w.back() == 0) w.pop_back();
  return w;
}

std::optional<DWORD> RegistryReadDword(HKEY root, std::wstring_view subKey, std::wstring_view name) {
  HKEY k;
  if (RegOpenKeyExW(root, std::wstring(subKey).c_str(), 0, KEY_READ, &k) != kOk) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  LSTATUS rc = RegQueryValueExW(k, std::wstring(name).c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(k);
  // A value of another type or length counts as absent. Data longer than 4 bytes already fails in
  // the query with ERROR_MORE_DATA.
  if (rc != kOk || type != REG_DWORD || size != sizeof value) return std::nullopt;
  return value;
}

LSTATUS RegistryWriteString(HKEY root, std::wstring_view subKey, std::wstring_view name, std::wstring_view value) {
  HKEY k;
  // Creates the key and its parents when they are missing, so callers need not prepare them.
  LSTATUS rc = RegCreateKeyExW(root, std::wstring(subKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
  if (rc != kOk) return rc;
  std::wstring v(value);
  rc = RegSetValueExW(k, std::wstring(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                      static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return rc;
}

LSTATUS RegistryWriteDword(HKEY root, std::wstring_view subKey, std::wstring_view name, DWORD value) {
  HKEY k;
  LSTATUS rc = RegCreateKeyExW(root, std::wstring(subKey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
  if (rc != kOk) return rc;
  rc = RegSetValueExW(k, std::wstring(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                      sizeof value);
  RegCloseKey(k);
  return rc;
}

}  // namespace orv::platform

using namespace orv::platform;

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return Open(key, subKey, access, result);
}
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  // The converted text is kept in a local so that it outlives the call that reads it. The other W
  // functions do the same.
  const std::string s = utf8_arg(subKey);
  return Open(key, utf8_arg_ptr(subKey, s), access, result);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  return Create(key, subKey, access, result, disposition);
}
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
  const std::string s = utf8_arg(subKey);
  return Create(key, utf8_arg_ptr(subKey, s), access, result, disposition);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return Query(key, name, false, type, data, dataSize);
}
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  const std::string n = utf8_arg(name);
  return Query(key, utf8_arg_ptr(name, n), true, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  std::string stored;
  if (!NarrowData(type, data, dataSize, stored)) return Err(ERROR_INVALID_PARAMETER);
  return SetValue(key, name, type, std::move(stored));
}
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  std::string stored;
  if (!WideData(type, data, dataSize, stored)) return Err(ERROR_INVALID_PARAMETER);
  const std::string n = utf8_arg(name);
  return SetValue(key, utf8_arg_ptr(name, n), type, std::move(stored));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValue(key, name); }
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  const std::string n = utf8_arg(name);
  return DeleteValue(key, utf8_arg_ptr(name, n));
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  // An empty name would make JoinKey return the handle's own key.
  if (!subKey || !*subKey) return Err(ERROR_INVALID_PARAMETER);
  State& s = S();
  std::lock_guard<std::mutex> lk(s.lock);
  std::string base;
  REGSAM access;
  if (!ResolveHandle(s, key, base, access)) return Err(ERROR_INVALID_HANDLE);
  const std::string path = JoinKey(base, utf8_arg(subKey));
  return Mutate(s, [&](Keys& keys, bool& changed) {
    auto it = keys.find(Fold(path));
    if (it == keys.end()) return Err(ERROR_FILE_NOT_FOUND);
    // Only a key without sub keys can be deleted, so callers must remove a branch from the bottom
    // up. The key's values go with it.
    if (!ChildNames(keys, path).empty()) return Err(ERROR_ACCESS_DENIED);
    keys.erase(it);
    changed = true;
    return kOk;
  });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR className,
                      LPDWORD classChars, PFILETIME lastWrite) {
  State& s = S();
  std::lock_guard<std::mutex> lk(s.lock);
  std::string path;
  REGSAM access;
  if (!ResolveHandle(s, key, path, access)) return Err(ERROR_INVALID_HANDLE);
  Refresh(s);
  if (!KeyExists(s.keys, path)) return Err(ERROR_KEY_DELETED);
  // Collected anew on each call, sorted by folded name. An index is therefore meaningful only
  // while the set of keys stays the same: after a deletion the later names move down by one.
  const std::vector<std::string> names = ChildNames(s.keys, path);
  if (index >= names.size()) return Err(ERROR_NO_MORE_ITEMS);
  // The store has no class names or write times, so these are reported as empty and zero.
  if (className && classChars && *classChars) className[0] = 0;
  if (classChars) *classChars = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return CopyName(names[index], name, nameChars);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  std::string valueName;
  {
    State& s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    std::string path;
    REGSAM access;
    if (!ResolveHandle(s, key, path, access)) return Err(ERROR_INVALID_HANDLE);
    Refresh(s);
    Key* k = FindKey(s.keys, path);
    if (!k && !IsRootPath(Fold(path))) return Err(ERROR_KEY_DELETED);
    if (!k || index >= k->values.size()) return Err(ERROR_NO_MORE_ITEMS);
    valueName = k->values[index].name;
  }
  LSTATUS rc = CopyName(valueName, name, nameChars);
  // A name buffer that is too short ends the call before type and data are filled in.
  if (rc != kOk) return rc;
  if (!type && !data && !dataSize) return kOk;
  return Query(key, valueName.c_str(), true, type, data, dataSize);
}

LSTATUS RegCloseKey(HKEY key) {
  // Predefined roots are not in the handle table, so closing one succeeds and does nothing.
  if (RootName(key)) return kOk;
  std::lock_guard<std::mutex> lk(S().lock);
  return S().handles.Remove(reinterpret_cast<std::uintptr_t>(key)) ? kOk : Err(ERROR_INVALID_HANDLE);
}
