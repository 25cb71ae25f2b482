// Runs the window tests inside a wx application on the test display (Xvfb under scripts/test).
#include <gtest/gtest.h>

#include <glib.h>
#include <wx/app.h>
#include <wx/init.h>

#include <string_view>

namespace {

// A toolkit assertion ("CRITICAL") is a call that GTK or GLib rejected: it fails the test in
// which it happens. Everything is still logged as it would be.
void fail_on_critical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
        ADD_FAILURE() << "toolkit assertion in " << (domain ? domain : "(no domain)") << ": " << message;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

// GTK logs through structured logging, which never reaches the default handler above.
GLogWriterOutput fail_on_structured_critical(GLogLevelFlags level, const GLogField* fields, gsize n_fields,
                                             gpointer) {
    if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
        const char* domain = "(no domain)";
        const char* message = "";
        for (gsize i = 0; i < n_fields; ++i) {
            const std::string_view key = fields[i].key;
            if (fields[i].length >= 0) continue;  // only text fields carry a domain or a message
            if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
            if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
        }
        ADD_FAILURE() << "toolkit assertion in " << domain << ": " << message;
    }
    return g_log_writer_default(level, fields, n_fields, nullptr);
}

class test_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_log_set_default_handler(fail_on_critical, nullptr);
    g_log_set_writer_func(fail_on_structured_critical, nullptr, nullptr);
    wxApp::SetInstance(new test_app);
    if (!wxEntryStart(argc, argv)) return 2;
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
