// Single-line fields that show what the program writes into them (a time, a date, a status) and
// that the user only reads.
#pragma once

#include <functional>
#include <optional>

#include <wx/string.h>
#include <wx/textctrl.h>

namespace platform {

// Taking the keyboard focus selects nothing in the field, so a screen reader says its name and its
// text; Up and Down stay in the field instead of moving the focus to another control.
void make_display_field(wxTextCtrl* field);

// Writes `text` into a display field. A field that already reads so is left alone; otherwise only
// the characters that differ are replaced, so nothing is selected, no selection change is
// announced, and a caret before or after the replaced characters stays by the same text. A
// `live_field` takes it as its `show` does.
void show_text(wxTextCtrl* field, const wxString& text);

// A display field that a timer rewrites every second. While it is out of sight (its panel or its
// window hidden) a new text is kept and not put on the screen: every write is laid out, drawn and
// told to a listening screen reader, for nobody. The moment it comes into sight, before the focus
// can land on it, it is brought up to date. Its value is always the last text written.
class live_field : public wxTextCtrl {
public:
    explicit live_field(wxWindow* parent);
    ~live_field() override;
    live_field(const live_field&) = delete;
    live_field& operator=(const live_field&) = delete;

    // Shows `text`: on the screen now while the field is in sight, else as it comes into sight.
    void show(const wxString& text);
    // Called as the field comes into sight, after the kept text is put in: an owner that does not
    // work out its text while nobody sees it writes the current one here. Until then the field's
    // value is the last text that owner wrote.
    void when_shown(std::function<void()> bring_up_to_date);
    // Whether the field is on the screen: it, its panels and its window all shown.
    bool in_sight() const;

    // The last text written, whether it is on the screen yet or still kept.
    wxString GetValue() const override;

protected:
    // A value set through the toolkit replaces the kept one.
    void DoSetValue(const wxString& value, int flags) override;

private:
    void came_into_sight();

    std::optional<wxString> kept_;
    std::function<void()> bring_up_to_date_;
};

}  // namespace platform
