/*
 * Opens libcurl at run time and fills a table of its functions, which callers reach through
 * curl(). load() does this once per process and keeps the outcome, table or error text, in one
 * static object. curl() reads that same object, so a load() must have succeeded before it. A
 * failure is kept as well, and later calls report it without trying again.
 */
#include "engine/net/CurlLibrary.h"

#include <cassert>
#include <dlfcn.h>
#include <mutex>

namespace engine {

namespace {

// The name of the interface the client is built against, stable since curl 7.16.
constexpr const char* libraryName = "libcurl.so.4";

struct Loaded {
    CurlLibrary library {};
    bool ok = false;
    std::string error;
};

Loaded& loaded()
{
    static Loaded once;
    return once;
}

template <typename Function>
bool find(void* handle, const char* name, Function& function, std::string& error)
{
    // The pointer type comes from the field being filled and is not checked against the name, so a
    // mismatched pair would still compile.
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = std::string("libcurl has no ") + name;
    return function != nullptr;
}

void loadOnce(Loaded& out)
{
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        out.error = why ? why : std::string("cannot load ") + libraryName;
        return;
    }
    CurlLibrary& l = out.library;
    decltype(&::curl_global_init) globalInit = nullptr;
    // The chain stops at the first missing function, so the error names that one.
    const bool all = find(handle, "curl_global_init", globalInit, out.error)
        && find(handle, "curl_multi_init", l.multi_init, out.error)
        && find(handle, "curl_multi_cleanup", l.multi_cleanup, out.error)
        && find(handle, "curl_multi_add_handle", l.multi_add_handle, out.error)
        && find(handle, "curl_multi_remove_handle", l.multi_remove_handle, out.error)
        && find(handle, "curl_multi_perform", l.multi_perform, out.error)
        && find(handle, "curl_multi_poll", l.multi_poll, out.error)
        && find(handle, "curl_multi_info_read", l.multi_info_read, out.error)
        && find(handle, "curl_easy_init", l.easy_init, out.error)
        && find(handle, "curl_easy_cleanup", l.easy_cleanup, out.error)
        && find(handle, "curl_easy_reset", l.easy_reset, out.error)
        && find(handle, "curl_easy_setopt", l.easy_setopt, out.error)
        && find(handle, "curl_easy_getinfo", l.easy_getinfo, out.error)
        && find(handle, "curl_easy_strerror", l.easy_strerror, out.error)
        && find(handle, "curl_slist_append", l.slist_append, out.error)
        && find(handle, "curl_slist_free_all", l.slist_free_all, out.error)
        && find(handle, "curl_url", l.url, out.error)
        && find(handle, "curl_url_set", l.url_set, out.error)
        && find(handle, "curl_url_get", l.url_get, out.error)
        && find(handle, "curl_url_cleanup", l.url_cleanup, out.error)
        && find(handle, "curl_free", l.free, out.error);
    if (!all)
        return; // the handle stays open: nothing else would use it, nothing frees it twice
    if (const CURLcode result = globalInit(CURL_GLOBAL_DEFAULT); result != CURLE_OK) {
        out.error = std::string("libcurl cannot start: ") + l.easy_strerror(result);
        return;
    }
    // Set last, so that every early return above leaves load() returning null.
    out.ok = true;
}

}

const CurlLibrary* CurlLibrary::load(std::string* error)
{
    static std::once_flag once;
    Loaded& l = loaded();
    // A thread that calls while another is still loading blocks here until the result is complete.
    std::call_once(once, [&] { loadOnce(l); });
    if (!l.ok && error)
        *error = l.error;
    return l.ok ? &l.library : nullptr;
}

bool CurlLibrary::isLinked()
{
    // RTLD_NOLOAD finds the library only if it is already in the process. The first answer is
    // kept, so a load() that comes later does not turn false into true.
    static const bool linked = dlopen(libraryName, RTLD_NOW | RTLD_NOLOAD) != nullptr;
    return linked;
}

const CurlLibrary& curl()
{
    assert(loaded().ok && "libcurl used before CurlLibrary::load()");
    return loaded().library;
}

}
