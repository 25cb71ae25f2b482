// The text prompt: ask through the modal interface, and the real mkm dialog.
#include <wx/app.h>
#include <wx/stattext.h>

#include "gui/support/window_fixture.hpp"
#include "program/mkm.hpp"

namespace {

using gui_test::window_fixture;

// Checks the text prompt at two levels: ask on the window against scripted dialogs that record
// each request, and the mkm dialog really shown. ShowModal blocks until the dialog ends, so a test
// that shows it first queues an answer with CallAfter; the queued call runs inside the modal loop,
// finds the dialog among the top-level windows, types and ends it.
class prompt : public window_fixture {};

TEST_F(prompt, ask_uses_the_message_as_title_and_caption_and_gives_the_answer) {
    dialogs->prompt_answers = {"Birthdays"};
    EXPECT_EQ(window->ask("Enter a new category."), "Birthdays");
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "Enter a new category.");
    EXPECT_EQ(dialogs->asked[0].caption, "Enter a new category.");
    EXPECT_TRUE(dialogs->asked[0].new_lines);
    // The one scripted answer went to the first ask, so this one comes back empty.
    EXPECT_EQ(window->ask("Paste the code.", false), "");  // cancelled
    EXPECT_FALSE(dialogs->asked[1].new_lines);
}

// Closes the modal dialog that is about to run, after typing `text`, with `button`.
void answer_next_dialog(const wxString& text, int button) {
    // Runs later, from the dialog's event loop, so it must be queued before ShowModal; the
    // captures are copies because this function has returned by then.
    wxTheApp->CallAfter([text, button] {
        for (wxWindow* top : wxTopLevelWindows) {
            // EndModal is valid only while ShowModal runs, hence the IsModal check.
            if (auto* dialog = dynamic_cast<mkm*>(top); dialog && dialog->IsModal()) {
                dialog->input->SetValue(text);
                dialog->EndModal(button);
            }
        }
    });
}

TEST(mkm_dialog, its_field_is_named_by_the_caption_sized_400_by_300_and_single_or_multi_line) {
    for (bool new_lines : {true, false}) {
        SCOPED_TRACE(new_lines);
        auto* dialog = new mkm(nullptr, "The title.", "The caption.", new_lines);
        EXPECT_EQ(dialog->GetTitle(), "The title.");
        EXPECT_EQ(dialog->input->GetName(), "The caption.");
        EXPECT_EQ(dialog->input->IsMultiLine(), new_lines);
        EXPECT_EQ(dialog->input->GetMinSize(), wxSize(400, 300));
        EXPECT_TRUE(dialog->input->IsEmpty());
        EXPECT_EQ(dialog->GetParent(), nullptr);
        EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
        bool caption_found = false;
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* label = dynamic_cast<wxStaticText*>(child)) caption_found |= label->GetLabel() == "The caption.";
        }
        EXPECT_TRUE(caption_found);
        dialog->Destroy();
    }
}

TEST(mkm_dialog, ok_gives_the_text_and_cancel_gives_nothing_even_after_typing) {
    auto* dialog = new mkm(nullptr, "Emails.", "Emails.");
    answer_next_dialog("a@example.org\nb@example.org", wxID_OK);
    dialog->ShowModal();
    EXPECT_EQ(dialog->GetValue(), "a@example.org\nb@example.org");
    // The same dialog is shown again, so the text accepted before must not leak into the cancelled
    // result.
    answer_next_dialog("typed, then cancelled", wxID_CANCEL);
    dialog->ShowModal();
    EXPECT_EQ(dialog->GetValue(), "");
    dialog->Destroy();
}

TEST_F(prompt, the_real_prompt_has_no_parent_is_named_by_the_message_and_is_gone_after) {
    program::install_dialogs(nullptr);
    // Starts non-null, so a null afterwards proves that the queued call ran and read the parent.
    wxWindow* seen_parent = window;
    wxString seen_name;
    wxTheApp->CallAfter([&] {
        for (wxWindow* top : wxTopLevelWindows) {
            if (auto* dialog = dynamic_cast<mkm*>(top); dialog && dialog->IsModal()) {
                seen_parent = dialog->GetParent();
                seen_name = dialog->GetName();
                dialog->input->SetValue("4/0AbCdEf");
                dialog->EndModal(wxID_OK);
            }
        }
    });
    EXPECT_EQ(window->ask("Paste the code here.", false), "4/0AbCdEf");
    EXPECT_EQ(seen_parent, nullptr);
    EXPECT_EQ(seen_name, "Paste the code here.");
    // wxWidgets puts off deleting a destroyed top-level window until events are handled.
    gui_test::pump(50);
    for (wxWindow* top : wxTopLevelWindows) EXPECT_EQ(dynamic_cast<mkm*>(top), nullptr);
}

}  // namespace
