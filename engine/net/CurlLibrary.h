#pragma once

#include <curl/curl.h>
#include <string>

namespace engine {

// The libcurl functions the HTTP client calls, looked up in the library when the first request
// is sent instead of linked: libcurl brings TLS, SSH, LDAP, Kerberos and IDN, some twenty-five
// libraries that would otherwise be loaded, and initialised, before a program's first frame.
// The names are curl's without the "curl_" (curl's own are macros with type checks).
struct CurlLibrary {
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;

    // Loads and initialises libcurl once, on any thread; null, with the reason in `error`, when
    // it cannot be loaded (then every later call fails alike).
    static const CurlLibrary* load(std::string* error = nullptr);
    // Whether the program was linked with libcurl after all (a tool whose first act is a
    // request): then load() only looks its functions up.
    static bool isLinked();
};

// The loaded library; only after load() succeeded.
const CurlLibrary& curl();

}
