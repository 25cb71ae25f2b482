// The credential gates: the client credentials come from the settings, and only to a caller that
// has just put the guard number into the token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dalvo/cloud/google_oauth.hpp"
#include "dalvo/sync/gates.hpp"
#include "persk/persk.hpp"

namespace {

// The environment and the persk globals belong to the whole process, and the tests overwrite both.
// SetUp therefore writes each value again before every test, so that none depends on what an
// earlier one left behind.
struct gates : ::testing::Test {
    void SetUp() override {
        setenv("MERIVANE_SITE", "https://maker.example/merivane", 1);
        setenv("MERIVANE_TOKEN", "40516273849", 1);
        setenv("MERIVANE_GOOGLE_CLIENT_ID", "123456789012-abc.apps.googleusercontent.com", 1);
        setenv("MERIVANE_GOOGLE_CLIENT_SECRET", "google-secret", 1);
        setenv("MERIVANE_GOOGLE_PROJECT_ID", "merivane-1234567890123", 1);
        setenv("MERIVANE_GOOGLE_AUTH_URI", "https://accounts.example/auth", 1);
        setenv("MERIVANE_GOOGLE_TOKEN_URI", "https://accounts.example/token", 1);
        setenv("MERIVANE_MICROSOFT_APP_ID", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 1);
        setenv("MERIVANE_MICROSOFT_SECRET", "first~secret", 1);
        setenv("MERIVANE_MICROSOFT_SECRET2", "second~secret", 1);
        persk::initialise();
        persk::token.reset();
        persk::CLIENT_CONFIG.reset();
        persk::MC.reset();
        persk::gcc.reset();
    }
};

TEST_F(gates, the_guard_number_is_the_eleven_digit_token_setting) {
    EXPECT_EQ(dalvo::guard_number(), 40516273849LL);
    // "-4051627384" and "4051627384x" are eleven characters long but hold only ten digits, so
    // checking the length alone would let them through.
    const std::vector<std::string> refused{"", "4051627384", "405162738490", "4051627384x", "-4051627384", " 40516273849x"};
    for (const std::string& text : refused) {
        // No persk::initialise follows the change, so guard_number has to see the new setting by
        // itself on each call.
        setenv("MERIVANE_TOKEN", text.c_str(), 1);
        EXPECT_EQ(dalvo::guard_number(), std::nullopt) << "token setting \"" << text << "\"";
    }
    setenv("MERIVANE_TOKEN", "12345678901", 1);
    EXPECT_EQ(dalvo::guard_number(), 12345678901LL);
}

TEST_F(gates, agg_builds_the_web_client_configuration_from_the_settings) {
    // SetUp leaves the token empty; without this number agg would build nothing.
    persk::token = 40516273849LL;
    dalvo::agg();
    ASSERT_TRUE(persk::CLIENT_CONFIG);
    const dalvo::cloud::google_client_config& config = *persk::CLIENT_CONFIG;
    EXPECT_EQ(config.client_id, "123456789012-abc.apps.googleusercontent.com");
    EXPECT_EQ(config.project_id, "merivane-1234567890123");
    EXPECT_EQ(config.auth_uri, "https://accounts.example/auth");
    EXPECT_EQ(config.token_uri, "https://accounts.example/token");
    EXPECT_EQ(config.client_secret, "google-secret");
    EXPECT_FALSE(config.auth_provider_x509_cert_url.empty());
    EXPECT_EQ(config.redirect_uris, std::vector<std::string>{persk::google_url});
    EXPECT_EQ(config.redirect_uris[0], "https://maker.example/merivane/google_auth.php");
    EXPECT_EQ(config.javascript_origins, std::vector<std::string>{"https://maker.example"});

    // A second pass makes a new, equal configuration.
    const auto first = persk::CLIENT_CONFIG;
    dalvo::agg();
    ASSERT_TRUE(persk::CLIENT_CONFIG);
    // This compares the pointers and the next line the contents. Because first still owns the old
    // object, a new one cannot turn up at the same address and look unchanged.
    EXPECT_NE(persk::CLIENT_CONFIG, first);
    EXPECT_EQ(*persk::CLIENT_CONFIG, *first);
}

TEST_F(gates, lag_gives_one_application_id_with_two_different_secrets) {
    persk::token = 40516273849LL;
    dalvo::lag();
    ASSERT_TRUE(persk::MC);
    ASSERT_TRUE(persk::gcc);
    EXPECT_EQ(*persk::MC, std::make_pair(std::string("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), std::string("first~secret")));
    // Both pairs carry the one application id; MC takes its secret from MERIVANE_MICROSOFT_SECRET
    // and gcc from MERIVANE_MICROSOFT_SECRET2.
    EXPECT_EQ(persk::gcc->first, persk::MC->first);
    EXPECT_EQ(persk::gcc->second, "second~secret");
}

TEST_F(gates, without_the_guard_number_both_gates_change_nothing) {
    const auto earlier = std::make_shared<dalvo::cloud::google_client_config>();
    earlier->client_id = "kept";
    const std::pair<std::string, std::string> kept_pair{"kept", "kept"};
    struct case_ {
        const char* what;
        std::optional<long long> token;
        const char* setting;
    };
    // The second token is one less than the setting, so nothing short of equality may pass. In the
    // third case the token is the usual number, but the setting yields no guard number to compare
    // it with.
    const std::vector<case_> cases{
        {"token never set", std::nullopt, "40516273849"},
        {"another number", 40516273848LL, "40516273849"},
        {"the guard with a setting that is no guard number", 40516273849LL, "not a number"},
    };
    for (const case_& each : cases) {
        setenv("MERIVANE_TOKEN", each.setting, 1);
        persk::token = each.token;
        persk::CLIENT_CONFIG = earlier;
        persk::MC = kept_pair;
        // gcc starts empty while the other two start filled, so the checks notice a gate that
        // fills a value as well as one that replaces or clears it.
        persk::gcc.reset();
        dalvo::agg();
        dalvo::lag();
        EXPECT_EQ(persk::CLIENT_CONFIG, earlier) << each.what;
        EXPECT_EQ(persk::MC, kept_pair) << each.what;
        EXPECT_FALSE(persk::gcc) << each.what;
    }
}

TEST_F(gates, the_guard_follows_the_setting) {
    setenv("MERIVANE_TOKEN", "11122233344", 1);
    // This number matched the setting made in SetUp, but no longer matches the one just written,
    // so the first lag must leave MC empty.
    persk::token = 40516273849LL;
    dalvo::lag();
    EXPECT_FALSE(persk::MC);
    persk::token = 11122233344LL;
    dalvo::lag();
    EXPECT_TRUE(persk::MC);
}

// A sign-in needs its client settings and the site of its redirect page; blank ones are missing.
TEST_F(gates, the_settings_a_sign_in_misses_are_those_left_empty) {
    using names = std::vector<std::string>;
    EXPECT_EQ(dalvo::missing_google_settings(), names{});
    EXPECT_EQ(dalvo::missing_microsoft_settings(), names{});
    struct row {
        const char* variable;
        const char* value;
        names google;
        names microsoft;
    };
    // A blank site is missing for both sign-ins, since both need a redirect page, while a blank
    // credential is missing only for its own provider. A value of spaces or tabs counts as empty.
    for (const row& r : {row{"MERIVANE_SITE", "", {"site"}, {"site"}},
                         row{"MERIVANE_SITE", " \t", {"site"}, {"site"}},
                         row{"MERIVANE_GOOGLE_CLIENT_SECRET", "", {"google_client_secret"}, {}},
                         row{"MERIVANE_MICROSOFT_APP_ID", " ", {}, {"microsoft_app_id"}}}) {
        // Restores the variable that the previous row blanked; otherwise the empty site of the
        // first rows would still be reported in the later ones.
        SetUp();
        setenv(r.variable, r.value, 1);
        EXPECT_EQ(dalvo::missing_google_settings(), r.google) << r.variable << "=\"" << r.value << "\"";
        EXPECT_EQ(dalvo::missing_microsoft_settings(), r.microsoft) << r.variable << "=\"" << r.value << "\"";
    }
}

}  // namespace
