#include "program/address_box.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/accessible.hpp"
#include "program/text.hpp"

namespace program {

address_box::address_box(const std::string& text, const std::string& caption, const std::string& address)
    : wxDialog(nullptr, wxID_ANY, wx(caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName(wx(caption));
    // Right before the field: the screen reader reads it as the field's label.
    auto* label = new wxStaticText(this, wxID_ANY, wx(text));
    label->Wrap(400);
    // Several lines, so that a long address shows whole.
    field = new wxTextCtrl(this, wxID_ANY, wx(address), wxDefaultPosition, wxSize(400, 100),
                           wxTE_MULTILINE | wxTE_READONLY);
    platform::set_accessible_name(field, text);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(label, 0, wxALL, 5);
    box->Add(field, 1, wxEXPAND | wxALL, 5);
    if (wxSizer* buttons = CreateButtonSizer(wxOK)) box->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(box);
    field->SetFocus();
    field->SelectAll();
}

}  // namespace program
