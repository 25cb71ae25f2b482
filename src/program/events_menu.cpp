// The context menu of the events list: invitations and answers for events on a cloud calendar.
#include <wx/menu.h>

#include "program/events_common.hpp"
#include "program/events_rows.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

void Mywin::econtext(platform::list_event& event) {
    program::guarded("econtext", [&] {
        const long focused = events->GetFocusedItem();
        if (focused < 0) {
            program::say("No event was selected.", "Oops.");
            return;
        }
        const std::string row = program::utf8(events->GetItemText(focused));
        sevent = row;
        const auto record = program::events_rows::find_stored(focused_view(), focused_text(categories), row);
        if (!record) {
            program::say("Something went wrong, and we were unable to find this event!", "Error!");
            return;
        }
        sevent = *record;
        if (record->gc.empty() && record->microsoft_id.empty()) {
            program::say("This is not an Outlook or Google event and so little can be done.", "Oops.");
            return;
        }

        yib1 = NewControlId();
        yib2 = NewControlId();
        yib3 = NewControlId();
        yib4 = NewControlId();
        Bind(wxEVT_MENU, &Mywin::invite, this, yib1);
        Bind(wxEVT_MENU, &Mywin::confirme, this, yib2);
        Bind(wxEVT_MENU, &Mywin::tentativee, this, yib3);
        Bind(wxEVT_MENU, &Mywin::declinee, this, yib4);
        // The ids and bindings of this menu are given back once it has closed, whatever happened.
        struct release {
            Mywin* window;
            ~release() {
                window->Unbind(wxEVT_MENU, &Mywin::invite, window, window->yib1);
                window->Unbind(wxEVT_MENU, &Mywin::confirme, window, window->yib2);
                window->Unbind(wxEVT_MENU, &Mywin::tentativee, window, window->yib3);
                window->Unbind(wxEVT_MENU, &Mywin::declinee, window, window->yib4);
                for (int* id : {&window->yib1, &window->yib2, &window->yib3, &window->yib4}) {
                    UnreserveControlId(*id);
                    *id = wxID_NONE;
                }
            }
        } released{this};

        wxMenu menu;
        menu.Append(yib1, "Invite new people.");
        menu.Append(yib2, "Attending.");
        menu.Append(yib3, "Tentative.");
        menu.Append(yib4, "Declined.");
        // The chosen entry's handler runs before this returns.
        if (show_menu) {
            show_menu(menu);
        } else {
            // At the focused row when asked for from the keyboard, at the pointer for a click.
            const wxPoint at = event.GetPosition();
            PopupMenu(&menu, at == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(at));
        }
    });
}
