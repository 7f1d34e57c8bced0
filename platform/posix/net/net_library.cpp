#include "net_library.h"

#include <cstdio>
#include <dlfcn.h>
#include <iterator>

#include "environment.h"

namespace {

// The libraries of the interfaces the headers describe, in the order they
// need each other.
constexpr const char* kLibraries[] = {"libcrypto.so.3", "libgensioosh.so.4", "libgensio.so.4"};

// What the caller's environment could hand the libraries: a plugin directory
// or a configuration that loads code of its choosing, into a root run too
// (sudo -E keeps them). The program sets gensio up itself, and libcrypto
// keeps the system's own configuration.
constexpr char kGensioPrefix[] = "GENSIO_";
constexpr const char* kCryptoSettings[] = {"OPENSSL_CONF", "OPENSSL_MODULES", "OPENSSL_ENGINES"};

void ForgetLibrarySettings() {
  EnvironmentRemove(kCryptoSettings, std::size(kCryptoSettings), kGensioPrefix);
}

}  // namespace

const NetLibrary* NetLibraryLoad(char* why, size_t size) {
  static NetLibrary library;
  static bool loaded = false;
  if (loaded)
    return &library;
  ForgetLibrarySettings();
  for (const char* name : kLibraries) {
    if (dlopen(name, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      std::snprintf(why, size, "%s", dlerror());
      return nullptr;
    }
  }
#define QX_NET_RESOLVE(name)                                                           \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(RTLD_DEFAULT, #name)); \
  if (library.name == nullptr) {                                                       \
    std::snprintf(why, size, "%s is missing from the network libraries", #name);       \
    return nullptr;                                                                    \
  }
  QX_NET_FUNCTIONS(QX_NET_RESOLVE)
#undef QX_NET_RESOLVE
  loaded = true;
  return &library;
}
