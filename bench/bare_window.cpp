// The floor that the toolkit sets for the idle benchmark: a bare wxGTK window with a one-second
// timer that writes the time of day into one field, the least that any clock on this toolkit does.
// With the argument 2 it writes two fields each second, as the Main Screen must (Time and the
// Status countdown); with the argument 0 it writes none and is never shown: the least any program
// that wakes once a second costs on this toolkit.
#include <ctime>
#include <vector>

#include <wx/sizer.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace {

class bare_frame : public wxFrame {
public:
    explicit bare_frame(int field_count) : wxFrame(nullptr, wxID_ANY, "bare window") {
        auto* column = new wxBoxSizer(wxVERTICAL);
        for (int n = 0; n < field_count; ++n) {
            fields_.push_back(new wxTextCtrl(this, wxID_ANY));
            column->Add(fields_.back());
        }
        SetSizer(column);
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
        for (wxTextCtrl* field : fields_) field->ChangeValue(text);
    }
    std::vector<wxTextCtrl*> fields_;
    wxTimer timer_;
};

class bare_app : public wxApp {
public:
    bool OnInit() override {
        const int fields = argc > 1 ? wxAtoi(argv[1]) : 1;
        auto* frame = new bare_frame(fields);
        if (fields > 0) frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(bare_app);
