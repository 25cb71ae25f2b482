/*
 * Drives the HTTP client against a server on the loopback address that records what arrives and
 * replies with a chosen status and body. A test sets the reply, sends through a session or a
 * one-off form post, and then compares the records with what it sent. The handlers run on server
 * threads, so they and the test reach the reply and the records under one mutex. Other tests cover
 * the ways a request fails: a late answer, a refused port, an untrusted certificate and the
 * process-wide end of requests. The last ones check what reaches the log and how text is encoded.
 */
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/http.hpp"
#include "quennet/tarvin.hpp"
#include "unit/loopback.hpp"

namespace http = platform::http;
using namespace std::chrono_literals;

namespace {

// What the server saw of one request.
struct seen_request {
    std::string method, path, query, body, content_type, authorization, prefer;
    // Tells connections apart: requests sent over one kept connection show the same client port.
    int remote_port = 0;
};

// A loopback server that records every request and answers with `status` and `body`.
class http_test : public ::testing::Test {
protected:
    void SetUp() override {
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            std::string query;
            // Flattens the decoded parameters into one comparable string, so a query of $top=50 is
            // recorded as "$top=50;".
            for (const auto& [name, value] : request.params) query += name + "=" + value + ";";
            int status;
            std::string body;
            {
                // The lock covers only the record and the copy of the reply. Were it held through
                // the wait below, one hanging request would block the other handlers and also
                // requests(), which a test polls meanwhile.
                std::lock_guard lock(mutex);
                seen.push_back({request.method, request.path, query, request.body,
                                request.get_header_value("Content-Type"), request.get_header_value("Authorization"),
                                request.get_header_value("Prefer"), request.remote_port});
                status = answer_status;
                body = answer_body;
            }
            // Each handler waits on its own copy of the shared future, because several threads may
            // wait here at once. The limit ends the wait even if the release never comes.
            if (request.path == "/hang") std::shared_future<void>(hang).wait_for(30s);
            response.status = status;
            response.set_header("X-Reply", "Yes");
            if (!body.empty()) response.set_content(body, "application/json");
        };
        auto& server = loopback.server;
        server.Get(".*", record);
        server.Post(".*", record);
        server.Patch(".*", record);
        server.Put(".*", record);
        server.Delete(".*", record);
        // The handlers read hang, so it has to be set before the server starts.
        hang = release_hang.get_future().share();
        loopback.start();
    }
    void TearDown() override {
        // Wakes handlers still waiting in /hang, so that they need not sit out their 30 s after
        // the test is over.
        release_hang.set_value();
    }

    std::vector<seen_request> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::string url(const std::string& path) { return loopback.url(path); }
    void answer_with(int status, std::string body) {
        std::lock_guard lock(mutex);
        answer_status = status;
        answer_body = std::move(body);
    }

    int answer_status = 200;
    std::string answer_body = R"({"ok":true})";
    std::promise<void> release_hang;
    std::shared_future<void> hang;
    std::mutex mutex;
    std::vector<seen_request> seen;
    // Declared last and so destroyed first, while the mutex, the records and the future that its
    // handlers use still exist.
    loopback_server loopback;
};

}  // namespace

TEST_F(http_test, form_post_sends_encoded_fields_and_returns_the_answer) {
    answer_with(201, R"({"ok":true})");
    // The Log value holds the characters that separate fields (&, = and +), line breaks and a
    // non-ASCII letter. Decoding the body must give back the same fields, the empty one included.
    const http::fields form{{"Name", "Merivane"},
                            {"Log", "INFO:a:b c&d=e+f\n{\"x\": \"ü\"}\n"},
                            {"Path", "/home/someone/Merivane data"},
                            {"empty", ""}};
    auto answer = http::post_form(url("/logerrors.php"), form);

    EXPECT_EQ(answer.status, 201);
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(answer.body, R"({"ok":true})");
    // The server sends "X-Reply", but the answer must list the name in lower case; the value keeps
    // its case.
    bool lower_cased_header = false;
    for (const auto& [name, value] : answer.headers) lower_cased_header |= name == "x-reply" && value == "Yes";
    EXPECT_TRUE(lower_cased_header);

    auto got = requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/logerrors.php");
    EXPECT_EQ(got[0].content_type, "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(form_fields(got[0].body), form);
    EXPECT_EQ(got[0].authorization, "");
}

TEST_F(http_test, json_requests_send_method_body_and_bearer_and_return_status_and_body) {
    struct call {
        std::string method;
        std::optional<std::string> body;
        int status;
        std::string answer;
    };
    const call calls[] = {
        {"GET", std::nullopt, 200, R"({"items":[]})"},
        {"POST", R"({"summary":"Dentist"})", 201, R"({"id":"e1"})"},
        {"PATCH", R"({"attendees":[{"email":"a@example.org"}]})", 200, R"({"id":"e1"})"},
        {"PUT", R"({"summary":"Dentist"})", 200, R"({"id":"e1"})"},
        {"DELETE", std::nullopt, 204, ""},
        {"GET", std::nullopt, 500, R"({"error":"backend"})"},
        {"GET", std::nullopt, 401, R"({"error":"invalid_token"})"},
    };
    http::session session(5s);
    for (const auto& c : calls) {
        answer_with(c.status, c.answer);
        auto answer = session.request(c.method, url("/calendars/primary/events"), c.body, "ya29.bearer-value");
        EXPECT_EQ(answer.status, c.status) << c.method;
        EXPECT_EQ(answer.body, c.answer) << c.method;
        // A 401 or 500 is returned like any other answer, with its body, and only makes ok()
        // false. Exceptions are kept for requests that got no answer.
        EXPECT_EQ(answer.ok(), c.status < 300) << c.method;
    }
    auto got = requests();
    ASSERT_EQ(got.size(), std::size(calls));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].method, calls[i].method);
        EXPECT_EQ(got[i].body, calls[i].body.value_or("")) << calls[i].method;
        // A request without a body must not declare a content type either.
        EXPECT_EQ(got[i].content_type, calls[i].body ? "application/json" : "") << calls[i].method;
        EXPECT_EQ(got[i].authorization, "Bearer ya29.bearer-value") << calls[i].method;
    }
}

TEST_F(http_test, no_bearer_sends_no_authorization_and_extra_headers_go_out) {
    http::session session(5s);
    // The empty bearer must leave the Authorization header out altogether, not send "Bearer" with
    // nothing after it.
    session.request("GET", http::with_query(url("/me/calendars"), {{"$top", "50"}}), std::nullopt, "",
                    {{"Prefer", "outlook.timezone=\"UTC\""}});
    auto got = requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].authorization, "");
    EXPECT_EQ(got[0].query, "$top=50;");
    EXPECT_EQ(got[0].prefer, "outlook.timezone=\"UTC\"");
}

TEST_F(http_test, an_answer_later_than_the_timeout_raises_network_error) {
    // The /hang handler holds its answer for up to 30 s, so the limit of 1 s runs out first.
    http::session session(1s);
    EXPECT_THROW(session.request("GET", url("/hang")), http::network_error);
    EXPECT_THROW(http::post_form(url("/hang"), {{"a", "b"}}, 1s), http::network_error);
}

TEST_F(http_test, no_server_raises_network_error_and_the_session_goes_on) {
    refused_port nobody;
    http::session session(5s);
    EXPECT_THROW(session.request("GET", nobody.url("/calendars")), http::network_error);
    EXPECT_THROW(session.request("DELETE", nobody.url("/calendars/1"), std::nullopt, "bearer"), http::network_error);
    EXPECT_THROW(http::post_form(nobody.url("/logerrors.php"), {{"Name", "Merivane"}}), http::network_error);
    // The same session now reaches the running server, so its earlier failures must not have left
    // it unusable.
    EXPECT_EQ(session.request("GET", url("/calendars")).status, 200);
}

TEST_F(http_test, a_session_keeps_its_connection_across_calls) {
    {
        http::session session(5s);
        session.request("GET", url("/calendars"));
        session.request("POST", url("/events"), R"({"a":1})", "token");
        session.post_form(url("/token"), {{"grant_type", "refresh_token"}});
        session.request("DELETE", url("/events/1"), std::nullopt, "token");
    }
    http::post_form(url("/logerrors.php"), {{"Name", "Merivane"}});
    http::post_form(url("/logerrors.php"), {{"Name", "Merivane"}});

    auto got = requests();
    ASSERT_EQ(got.size(), 6u);
    std::set<int> session_ports, one_off_ports;
    // The first four records come from the session, its form post included, and the last two from
    // the one-off posts.
    for (size_t i = 0; i < 4; ++i) session_ports.insert(got[i].remote_port);
    for (size_t i = 4; i < 6; ++i) one_off_ports.insert(got[i].remote_port);
    EXPECT_EQ(session_ports.size(), 1u) << "one connection for the whole session";
    EXPECT_EQ(one_off_ports.size(), 2u) << "each one-off post has its own";
    EXPECT_FALSE(one_off_ports.contains(*session_ports.begin()));
}

TEST_F(http_test, the_end_cuts_off_requests_in_progress_and_refuses_new_ones) {
    // Whatever happens below, later tests of this process may send again.
    struct allow_again {
        // A destructor also runs when a failed ASSERT leaves the test early. It runs after those
        // of the two futures declared below, which wait for their tasks, so requests are allowed
        // again only once both tasks have finished.
        ~allow_again() { http::allow_requests(); }
    } again;
    auto waiting = [this] {
        http::session session(30s);
        session.request("GET", url("/hang"));
    };
    auto first = std::async(std::launch::async, waiting);
    auto second = std::async(std::launch::async, [this] { http::post_form(url("/hang"), {{"a", "b"}}, 30s); });
    while (requests().size() < 2u) std::this_thread::sleep_for(10ms);

    // Both requests have been recorded by now, so the end meets them while they wait for an
    // answer, not before they were sent.
    http::end_requests();
    EXPECT_TRUE(http::requests_ended());
    // Far sooner than the 30 s limit of the requests.
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    // Checked before get(), which would otherwise block until the request gave up by itself.
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(first.get(), http::network_error);
    EXPECT_THROW(second.get(), http::network_error);

    // A session can still be made after the end; its requests are what fail. The same object must
    // work again once requests are allowed, as the last line checks.
    http::session later(5s);
    EXPECT_THROW(later.request("GET", url("/calendars")), http::network_error);
    EXPECT_THROW(http::post_form(url("/logerrors.php"), {{"Name", "Merivane"}}), http::network_error);
    EXPECT_EQ(requests().size(), 2u) << "nothing is sent once the end has begun";

    http::allow_requests();
    EXPECT_FALSE(http::requests_ended());
    EXPECT_EQ(later.request("GET", url("/calendars")).status, 200);
}

namespace {

// A self-signed certificate for 127.0.0.1, which no trusted authority vouches for.
struct self_signed {
    self_signed() : key(EVP_EC_gen("P-256")), certificate(X509_new()) {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from a minute ago until an hour from now, so the dates give the client no reason
        // to refuse it.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, and the key that signs below is the certificate's
        // own.
        X509_set_issuer_name(certificate, name);
        // Signing comes last because the signature covers the fields set above; a later change
        // would invalidate it.
        X509_sign(certificate, key, EVP_sha256());
    }
    // X509_set_pubkey took its own reference to the key, so both objects are freed here.
    ~self_signed() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key;
    X509* certificate;
};

}  // namespace

TEST(http, an_untrusted_certificate_is_refused) {
    // Declared before the server, so the certificate and key outlive it.
    self_signed made;
    loopback_server tls(std::make_unique<httplib::SSLServer>(made.certificate, made.key));
    ASSERT_TRUE(tls.server.is_valid());
    bool answered = false;
    tls.server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
        answered = true;
        response.set_content("{}", "application/json");
    });
    tls.start();

    http::session session(5s);
    EXPECT_THROW(session.request("GET", tls.url("/calendars", "https"), std::nullopt, "ya29.bearer"),
                 http::network_error);
    EXPECT_THROW(http::post_form(tls.url("/logerrors.php", "https"), {{"Log", "secret"}}), http::network_error);
    // The server is stopped before the test reads answered, a plain bool that a handler thread
    // would write.
    tls.stop();
    EXPECT_FALSE(answered);
}

TEST_F(http_test, the_log_holds_no_token_secret_query_or_authorization_header) {
    // Has to exist before the first request, since the calls below are looked up in its log.
    quennet::tarvin keeper("", "Merivane", "3.2.2");
    const std::string secrets[] = {"ya29.bearer-secret", "client-secret-value", "4/0auth-code-value",
                                   "refresh-token-value", "query-code-value"};
    http::session session(5s);
    session.post_form(url("/token"), {{"client_secret", secrets[1]}, {"code", secrets[2]}, {"refresh_token", secrets[3]}});
    session.request("GET", http::with_query(url("/calendars"), {{"code", secrets[4]}}), std::nullopt, secrets[0]);
    // Puts one secret in the fragment of the address and another in a header given by the caller,
    // two places besides the query and the bearer argument.
    session.request("PATCH", url("/events/1#frag-" + secrets[4]), R"({"a":1})", secrets[0],
                    {{"Authorization", "Bearer " + secrets[0]}});
    answer_with(401, "");
    session.request("DELETE", url("/events/1?access_token=" + secrets[0]), std::nullopt, secrets[0]);
    // A failed call takes another path: the address may end up in the exception text as well as in
    // the log, so both are searched.
    refused_port nobody;
    try {
        session.request("GET", http::with_query(nobody.url("/authorize"), {{"code", secrets[4]}}), std::nullopt,
                        secrets[0]);
        ADD_FAILURE() << "no server answered, yet no failure";
    } catch (const http::network_error& error) {
        for (const auto& secret : secrets) EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos);
    }

    std::string log = keeper.log->text();
    // The calls were logged, by address only.
    EXPECT_NE(log.find("POST " + url("/token") + " -> 200"), std::string::npos) << log;
    // This call went to /events/1?access_token=..., so the logged address must stop before the
    // question mark.
    EXPECT_NE(log.find("DELETE " + url("/events/1") + " -> 401"), std::string::npos) << log;
    EXPECT_NE(log.find("GET " + nobody.url("/authorize") + " failed"), std::string::npos) << log;
    for (const auto& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
    // These markers catch a header or query that was logged even if its value had been masked; a
    // lone "?" already shows that a query was kept.
    for (const char* marker : {"Authorization", "authorization", "Bearer", "?", "code="})
        EXPECT_EQ(log.find(marker), std::string::npos) << marker << "\n" << log;
}

TEST(http, encoding_of_forms_and_queries) {
    // Encoding works on UTF-8 bytes, so é becomes %C3%A9. A space becomes %20 and not +, and ~
    // stays as it is.
    EXPECT_EQ(http::url_encode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    // The plus in "1+1" has to become %2B, because a form decoder reads a bare + as a space. An
    // empty value keeps its name and equals sign.
    EXPECT_EQ(http::form_encode({{"Name", "Merivane"}, {"a b", "1+1"}, {"empty", ""}}), "Name=Merivane&a%20b=1%2B1&empty=");
    EXPECT_EQ(http::with_query("https://h/p", {}), "https://h/p");
    EXPECT_EQ(http::with_query("https://h/p", {{"a", "1"}, {"b", "x y"}}), "https://h/p?a=1&b=x%20y");
    // An address that already has a query is continued with &; a second ? would become part of the
    // value of a.
    EXPECT_EQ(http::with_query("https://h/p?a=1", {{"b", "2"}}), "https://h/p?a=1&b=2");
}
