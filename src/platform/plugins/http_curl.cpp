// The HTTPS plugin: platform::http's requests made with libcurl.
#include <algorithm>
#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "platform/http_plugin.hpp"

namespace {

using platform::http::response;
namespace api = platform::http::plugin_api;

// Each function here that may be a thread's first use of curl calls this. When two threads arrive
// together, call_once holds the second until the first has finished the setup.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// May run many times for one response, each call appending the next piece of the body. Returning
// any other count than the one given makes curl end the transfer with a write error.
size_t write_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Called once for each header line. "Content-Type: text/html\r\n" is stored as "content-type" and
// "text/html", so lookups use lower case. A line without a colon, such as the status line, is
// skipped, and a repeated header keeps an entry for each occurrence, in order.
size_t write_header(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        auto last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
        static_cast<response*>(target)->headers.emplace_back(std::move(name), std::move(value));
    }
    return size * count;
}

std::string url_encode(const std::string& text) {
    global_init();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

// The length comes from curl because decoded text may hold a zero byte: "a%00b" gives three bytes.
// Text that curl cannot decode gives nullopt.
std::optional<std::string> url_decode(const std::string& text) {
    global_init();
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    if (!decoded) return std::nullopt;
    std::string out(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    return out;
}

// Seconds since 1970. curl answers -1 for text it cannot read as a date, so a negative result
// counts as no date.
std::optional<long long> http_date(const std::string& text) {
    const time_t seconds = curl_getdate(text.c_str(), nullptr);
    if (seconds < 0) return std::nullopt;
    return static_cast<long long>(seconds);
}

// One connection: the request's handle, and the multi handle that runs it, keeps the connections
// open between requests and can be woken from another thread while it waits.
struct connection {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};

// Also takes null and the half-made connection that open_session gives up on, hence the check of
// each handle.
void close_session(void* session) {
    auto* c = static_cast<connection*>(session);
    if (!c) return;
    if (c->easy) curl_easy_cleanup(c->easy);
    if (c->multi) curl_multi_cleanup(c->multi);
    delete c;
}

void* open_session() {
    global_init();
    auto* c = new connection{curl_easy_init(), curl_multi_init()};
    if (!c->easy || !c->multi) {
        close_session(c);
        return nullptr;
    }
    return c;
}

// May be called from another thread while run waits in its poll. Set the cut_off flag first:
// waking only sends run round its loop, where it reads the flag.
void wake(void* session) { curl_multi_wakeup(static_cast<connection*>(session)->multi); }

// curl keeps pointers to the body, the header list and the answer rather than copies, so all three
// must outlive the transfer.
void set_options(CURL* curl, const api::request& what, curl_slist* headers, response& answer) {
    const std::string& method = what.method;
    curl_easy_setopt(curl, CURLOPT_URL, what.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // Comes before the body options: set after them, it would turn a request with a body back into
    // one without.
    if (method == "GET") curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (what.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, what.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(what.body->size()));
    } else if (method == "POST" || method == "PATCH" || method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        // A size of zero still sends a request with an empty body, which states a content length
        // of 0.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    const long long timeout = what.timeout.count();
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    // Connecting gets at most ten seconds of the whole: a timeout of 30000 leaves 10000, one of
    // 4000 leaves 4000.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(timeout, 10000)));
    // Keeps curl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
}

// A request without a flag can't be cut off.
bool cut_off(const api::request& what) { return what.cut_off && what.cut_off->load(); }

// Runs the added request to its end, or until it is cut off. The result of the transfer, or a
// failure of the multi handle itself in `error`.
bool run(connection& c, const api::request& what, CURLcode& result, std::string& error) {
    for (;;) {
        // Checked before each step, so a request whose flag is already set ends before it sends
        // anything. The poll below waits a second at most, so the flag is noticed even without a
        // wake.
        if (cut_off(what)) {
            // The program is about to end: a name still being looked up is not waited for.
            curl_easy_setopt(c.easy, CURLOPT_QUICK_EXIT, 1L);
            error = "cut off: the program is ending";
            return false;
        }
        int running = 0;
        CURLMcode step = curl_multi_perform(c.multi, &running);
        if (step != CURLM_OK) {
            error = curl_multi_strerror(step);
            return false;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(c.multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == c.easy) {
                // True says only that the transfer ended; whether it succeeded is in the result,
                // which perform checks.
                result = message->data.result;
                return true;
            }
        }
        // Returns when the transfer can go on, at curl's own deadlines, or when woken.
        step = curl_multi_poll(c.multi, nullptr, 0, 1000, nullptr);
        if (step != CURLM_OK) {
            error = curl_multi_strerror(step);
            return false;
        }
    }
}

// True means that a response came, whatever its status: a 404 is true as well. The body is
// appended to what the answer already holds, and a failed transfer may leave part of it there. A
// session runs one request at a time.
bool perform(void* session, const api::request& what, response& answer, std::string& error) {
    connection& c = *static_cast<connection*>(session);
    // Reset the request; the multi handle keeps its connections, so a pull of many pages uses one.
    curl_easy_reset(c.easy);
    curl_slist* headers = nullptr;
    if (!what.content_type.empty()) headers = curl_slist_append(headers, ("Content-Type: " + what.content_type).c_str());
    if (!what.bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + what.bearer).c_str());
    if (what.extra_headers)
        for (const auto& [name, value] : *what.extra_headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Accept: application/json");
    set_options(c.easy, what, headers, answer);

    CURLcode result = CURLE_OK;
    bool ran = false;
    const CURLMcode added = curl_multi_add_handle(c.multi, c.easy);
    if (added == CURLM_OK) {
        ran = run(c, what, result, error);
        // Detaches the handle after a cut-off too, which abandons the unfinished transfer. It must
        // come before the headers are freed, and the next request could not add the handle again
        // without it.
        curl_multi_remove_handle(c.multi, c.easy);
    } else {
        error = curl_multi_strerror(added);
    }
    curl_slist_free_all(headers);
    if (!ran) return false;
    if (result != CURLE_OK) {
        error = curl_easy_strerror(result);
        return false;
    }
    // curl writes a long through this pointer, so the status has to be one.
    curl_easy_getinfo(c.easy, CURLINFO_RESPONSE_CODE, &answer.status);
    return true;
}

// Filled by position: the order must match the fields of the table.
const api::table operations{url_encode, url_decode, http_date, open_session, close_session, wake, perform};

}  // namespace

// The plugin loader builds this name from "http" and looks it up as text, so it needs C linkage
// and default visibility. The caller casts the pointer to the table type unchecked.
extern "C" __attribute__((visibility("default"))) const void* merivane_http_entry() { return &operations; }
