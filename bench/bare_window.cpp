// The floor that the toolkit sets for the idle benchmark: a bare wxGTK window with a one-second
// timer that writes the time of day into one field, the least that any clock on this toolkit does.
#include <ctime>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace {

class bare_frame : public wxFrame {
public:
    bare_frame() : wxFrame(nullptr, wxID_ANY, "bare window") {
        field_ = new wxTextCtrl(this, wxID_ANY);
        timer_.SetOwner(this);
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { show_time(); });
        timer_.Start(1000);
        show_time();
    }

private:
    void show_time() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char text[16];
        std::strftime(text, sizeof text, "%H:%M:%S", &local);
        field_->ChangeValue(text);
    }
    wxTextCtrl* field_;
    wxTimer timer_;
};

class bare_app : public wxApp {
public:
    bool OnInit() override {
        (new bare_frame)->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(bare_app);
