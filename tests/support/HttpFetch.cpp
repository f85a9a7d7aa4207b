/*
 * Makes one blocking HTTP request on a curl handle of its own and collects the answer in a Reply.
 * While the transfer runs, libcurl passes body pieces and header lines to two callbacks, which
 * fill that same Reply through the user pointer. The status code is read once the transfer is
 * over.
 */
#include "tests/support/HttpFetch.h"

#include <curl/curl.h>

#include <cctype>

namespace testsupport {

Reply Fetch(const std::string& url, const Headers& headers, const std::string& method, const std::string* body) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_slist* list = nullptr;
    for (const auto& [k, v] : headers) list = curl_slist_append(list, (k + ": " + v).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    // NOBODY makes curl send HEAD and not wait for a body; setting just the method name would
    // leave it waiting.
    if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    using Sink = size_t (*)(char*, size_t, size_t, void*);
    // curl_easy_setopt is variadic, so the lambda must become a plain function pointer first.
    // Returning less than size * n would abort the transfer.
    Sink onBody = [](char* p, size_t size, size_t n, void* user) {
        static_cast<Reply*>(user)->body.append(p, size * n);
        return size * n;
    };
    Sink onHeader = [](char* p, size_t size, size_t n, void* user) {
        std::string line(p, size * n);
        const auto colon = line.find(':');
        // The status line and the closing blank line have no colon and are skipped.
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of("\r\n") + 1);
            static_cast<Reply*>(user)->headers[name] = value;
        }
        return size * n;
    };
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    // A 404 still counts as ok, since the exchange itself completed.
    r.ok = curl_easy_perform(c) == CURLE_OK;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return r;
}

}  // namespace testsupport
