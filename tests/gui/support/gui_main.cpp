// Runs the window tests inside a wx application on the test display (Xvfb under scripts/test).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

namespace {

class test_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new test_app);
    if (!wxEntryStart(argc, argv)) return 2;
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
