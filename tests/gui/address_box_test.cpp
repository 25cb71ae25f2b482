// The box that gives the user an address to open by hand (a sign-in without a browser): the
// address in a read-only field, selected and named by the text before it, so that a screen reader
// reads it and the user can copy it.
#include <gtest/gtest.h>

#include <algorithm>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/stattext.h>

#include "program/address_box.hpp"
#include "program/modal.hpp"

namespace {

const std::string text = "No web browser could be opened. Open this address yourself:";
const std::string address = "https://accounts.example/o/oauth2/auth?client_id=1234&scope=a%20b&state=xyz";

TEST(address_box, holds_the_address_selected_in_a_read_only_field_named_by_the_text_before_it) {
    auto* box = new program::address_box(text, "No web browser.", address);
    EXPECT_EQ(box->GetTitle(), "No web browser.");
    EXPECT_EQ(box->GetParent(), nullptr);
    EXPECT_EQ(box->field->GetValue().utf8_string(), address);
    EXPECT_FALSE(box->field->IsEditable());
    EXPECT_TRUE(box->field->IsMultiLine()) << "a long address shows whole";
    EXPECT_EQ(box->field->GetStringSelection().utf8_string(), address);
    EXPECT_EQ(box->field->GetName().utf8_string(), text);
    AtkObject* accessible = gtk_widget_get_accessible(box->field->GetHandle());
    ASSERT_NE(accessible, nullptr);
    EXPECT_STREQ(atk_object_get_name(accessible), text.c_str());
    // The label comes right before the field, so that the screen reader reads it as the field's.
    const wxWindowList& children = box->GetChildren();
    wxWindow* before_field = nullptr;
    for (wxWindow* child : children) {
        if (child == box->field) break;
        before_field = child;
    }
    auto* label = dynamic_cast<wxStaticText*>(before_field);
    ASSERT_NE(label, nullptr);
    std::string shown = label->GetLabel().utf8_string();
    std::replace(shown.begin(), shown.end(), '\n', ' ');  // wrapped to the box's width
    EXPECT_EQ(shown, text);
    box->Destroy();
}

TEST(address_box, the_real_dialogs_show_it_modally_until_it_is_answered) {
    program::install_dialogs(nullptr);
    bool seen = false;
    wxTheApp->CallAfter([&seen] {
        for (wxWindow* top : wxTopLevelWindows) {
            if (auto* box = dynamic_cast<program::address_box*>(top); box && box->IsModal()) {
                seen = box->field->GetValue().utf8_string() == address;
                box->EndModal(wxID_OK);
            }
        }
    });
    program::dialogs().show_address(text, "No web browser.", address);
    EXPECT_TRUE(seen);
}

}  // namespace
