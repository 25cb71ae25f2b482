// Inviting people from the context menu: the checks of the entered addresses, the messages, and
// the attendee lists that reach the fake Google and Microsoft.
#include "gui/events_support.hpp"

namespace {

using events_test::record;
using strings = std::vector<std::string>;

// One sentence serves as both the title and the caption of the prompt, which is why the check of
// the first prompt expects it twice.
const std::string asked = "Please enter, one per line, the emails you would like to invite.";

// Both fake services get a calendar here, but no account is signed in: each test signs in to the
// ones it needs. The id in outlook is for adding items on the fake, while records name that
// calendar "Calendar".
struct events_invite : events_test::events_screen {
    void SetUp() override {
        events_screen::SetUp();
        google.add_calendar(events_test::primary, "Mine");
        outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
    }
    // Builds a record together with its counterpart on the fake Google, so that an update has an
    // event to reach. Each call adds another event there, so a test calls this once and reuses the
    // record.
    persk::event_record google_event() {
        auto r = record(2031, 4, 1, 9, 0, "Planning", events_test::primary);
        // The third field marks the user's own entry. It is sent as "self": true, and an entry
        // with std::nullopt there is sent without that key.
        r.attenders = {{events_test::me, "accepted", true}, {"old@example.org", "needsAction", std::nullopt}};
        const std::string id = google.add_event(events_test::primary, {{"summary", "Planning"},
                                                                       {"start", {{"dateTime", "2031-04-01T09:00:00"}}},
                                                                       {"organizer", {{"email", events_test::me}}}});
        // The link pairs the calendar with the id the fake gave out. The menu is offered only for
        // records with a link to Google or Outlook.
        r.gc = {{events_test::primary, id}};
        return r;
    }
    // Invites with what the prompt is given: a text and OK, or Cancel.
    void invite(const persk::event_record& r, const events_test::scripted_dialogs::answer& typed) {
        // Boxes and answers start afresh, so said() holds only what this invitation caused. The
        // prompts are not cleared and pile up over several calls.
        dialogs->boxes.clear();
        dialogs->answers = {typed};
        // Replaces the whole store, so people added by an earlier call are gone from the record.
        // The view must be shown after this, because the menu works on the focused row of the
        // filled list.
        store({r});
        show_view("Date View.");
        open_menu_and_choose("Invite new people.");
    }
    // The tests here store one record at a time; at() throws if the store is unexpectedly empty.
    std::vector<persk::attendee_entry> stored_attenders() const { return stored().at(0).attenders; }
    std::string outlook;
};

TEST_F(events_invite, the_prompt_and_the_messages_for_what_was_typed) {
    // Without the sign-in the handler would stop with its "not signed in" message and never open
    // the prompt.
    sign_in_google();
    const auto event = google_event();
    using cancel = events_test::scripted_dialogs::cancelled;
    struct typed_case {
        events_test::scripted_dialogs::answer typed;
        strings said;
        size_t invited;
    };
    const std::vector<typed_case> cases = {
        {"", {"No emails were entered. / Oops."}, 0},  // OK on an empty field
        {cancel{""}, {"No emails were entered. / Oops."}, 0},
        {cancel{"new@example.net"}, {"No emails were entered. / Oops."}, 0},  // Cancel is the way out
        {"new@example.net\nnobody", {"This email address is not valid. / nobody"}, 0},
        {"new@example.net\n", {"1 attenders invited. / Great!"}, 1},  // Enter after the last address
        {"\n  \r\n", {"No emails were entered. / Oops."}, 0},          // only blanks and line ends
        {" a@example.net \r\n\n\tb@example.net\n", {"2 attenders invited. / Great!"}, 2},
        {"new@example", {"This email address is not valid. / new@example"}, 0},
        {"new.example.net", {"This email address is not valid. / new.example.net"}, 0},
        {".x@y", {"1 attenders invited. / Great!"}, 1},  // both marks, in any order
        {"old@example.org", {"This email address is already an attender. continuing... / old@example.org",
                             "0 attenders invited. / Great!"}, 0},
        {"old@example.org\nold@example.org",
         {"This email address is already an attender. continuing... / old@example.org", "1 attenders invited. / Great!"},
         1},
        {" old@example.org\n", {"This email address is already an attender. continuing... / old@example.org",
                                 "0 attenders invited. / Great!"}, 0},  // blanks around it are no part of it
        {"a@example.net\nb@example.net\na@example.net", {"3 attenders invited. / Great!"}, 3},
    };
    for (const typed_case& one : cases) {
        invite(event, one.typed);
        // Only for the failure text: it tells a cancelled prompt from one closed with OK, which
        // may have held the same text.
        const std::string typed = std::holds_alternative<std::string>(one.typed)
                                      ? std::get<std::string>(one.typed)
                                      : "Cancel with: " + std::get<cancel>(one.typed).typed;
        // The whole list is compared, so an extra box, a missing one or a changed order fails too.
        EXPECT_EQ(dialogs->said(), one.said) << "typed: " << typed;
        EXPECT_EQ(stored_attenders().size(), event.attenders.size() + one.invited) << "typed: " << typed;
    }
    // Stops the test here if no prompt was opened, since the next line reads the first element.
    ASSERT_FALSE(dialogs->prompts.empty());
    EXPECT_EQ(dialogs->prompts[0], asked + "|" + asked + "|multi-line");
}

TEST_F(events_invite, new_people_reach_google_as_invited_attendees_with_notices) {
    sign_in_google();
    const auto event = google_event();
    invite(event, "new@example.net\nsecond@example.net");
    EXPECT_EQ(dialogs->said(), strings{"2 attenders invited. / Great!"});

    // Both addresses must travel in one request; a request for each person would make this two.
    auto patches = google.requests_to("PATCH", "/calendar/v3/calendars/");
    ASSERT_EQ(patches.size(), 1u);
    // With this query parameter Google Calendar sends notices of the change to all guests.
    EXPECT_EQ(patches[0].param("sendUpdates"), "all");
    // A patch replaces the whole attendees array at Google, so the present people must be sent
    // along with the new ones or they would lose their place. The user's "accepted" must also go
    // back unchanged.
    const nlohmann::json expected = {{"attendees",
                                      {{{"email", events_test::me}, {"responseStatus", "accepted"}, {"self", true}},
                                       {{"email", "old@example.org"}, {"responseStatus", "needsAction"}},
                                       {{"email", "new@example.net"}, {"responseStatus", "needsAction"}},
                                       {{"email", "second@example.net"}, {"responseStatus", "needsAction"}}}}};
    EXPECT_EQ(patches[0].json(), expected);

    // The stored record must gain the same two people at its end, not yet answered and without the
    // mark of the user's own entry.
    auto invited = event;
    invited.attenders.push_back({"new@example.net", "needsAction", std::nullopt});
    invited.attenders.push_back({"second@example.net", "needsAction", std::nullopt});
    EXPECT_EQ(stored(), std::vector{invited});
}

TEST_F(events_invite, new_people_reach_outlook_once_each) {
    sign_in_microsoft();
    // The item on the fake already lists the user as its attendee, and so does the record below.
    // The address list checked at the end must still hold the user only once.
    const std::string copy = outlook_item(outlook, "Review", "2031-04-01T09:00:00.0000000");
    auto r = record(2031, 4, 1, 9, 0, "Review", "Calendar");
    r.attenders = {{microsoft.user_address, "NeedsResponse", true}};
    // The link is kept under the calendar's name, not under the id in outlook; mc names the same
    // calendar.
    r.microsoft_id = {{"Calendar", copy}};
    r.mc = {"Calendar"};
    invite(r, "new@example.net");
    EXPECT_EQ(dialogs->said(), strings{"1 attenders invited. / Great!"});
    auto patches = microsoft.requests_to("PATCH", "/v1.0/me/events/" + copy);
    ASSERT_EQ(patches.size(), 1u);
    const nlohmann::json body = patches[0].json();
    strings addresses;
    // Outlook nests the address under emailAddress, unlike Google's flat "email". Only the
    // addresses and their order are compared, not the rest of each entry.
    for (const auto& attendee : body["attendees"]) addresses.push_back(attendee["emailAddress"]["address"].get<std::string>());
    EXPECT_EQ(addresses, (strings{microsoft.user_address, "new@example.net"}));
}

const std::string failed =
    "An error occurred, and the calendar service did not take the change, so nothing was changed here. / Oops.";

// The record claims no attendee the service did not take.
TEST_F(events_invite, a_failed_update_is_said_and_the_event_keeps_its_attendees) {
    sign_in_google();
    sign_in_microsoft();
    const auto event = google_event();
    // An answer that cannot be read counts as a failure just like a server error: both give the
    // same box and leave the record alone.
    for (const fakes::fault failing : {fakes::fault::status_500, fakes::fault::malformed_json}) {
        // Armed again on each pass and before the invitation, since each fault is meant for a
        // single request.
        google.fail_next(failing, 1, "/calendar/v3/calendars/");
        invite(event, "new@example.net");
        EXPECT_EQ(dialogs->said(), strings{failed});
        EXPECT_EQ(stored(), std::vector{event});
    }

    // An Outlook copy that cannot be saved.
    const std::string copy = outlook_item(outlook, "Review", "2031-04-01T09:00:00.0000000");
    // This record has no attendees at all, so the comparison at the end also shows that the
    // refused address was not left behind in it.
    auto r = record(2031, 4, 1, 9, 0, "Review", "Calendar");
    r.microsoft_id = {{"Calendar", copy}};
    r.mc = {"Calendar"};
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/events/" + copy);
    invite(r, "new@example.net");
    EXPECT_EQ(dialogs->said(), strings{failed});
    EXPECT_EQ(stored(), std::vector{r});
}

// Nothing would reach a service that is not signed in: said before any address is asked.
TEST_F(events_invite, signed_out_nothing_is_asked_sent_or_changed) {
    const auto on_google = google_event();
    auto on_outlook = record(2031, 4, 1, 9, 0, "Review", "Calendar");
    // No event with this id was added to the fake; none is needed, because no request may go out.
    on_outlook.microsoft_id = {{"Calendar", "AAMk-1"}};
    // Linked to both services, so one missing sign-in is enough to stop it. With only Google
    // signed in, the message names Microsoft alone and Google gets no update either.
    auto on_both = on_google;
    on_both.microsoft_id = on_outlook.microsoft_id;
    // The two flags say which accounts are signed in. The first two rows sign in to the service
    // the event is not linked to, which must not help.
    const struct {
        persk::event_record event;
        bool google, microsoft;
        const char* said;
    } cases[] = {
        {on_google, false, true, "I could not send the invitations, because you are not signed in to Google. / Oops."},
        {on_outlook, true, false,
         "I could not send the invitations, because you are not signed in to Microsoft. / Oops."},
        {on_both, false, false,
         "I could not send the invitations, because you are not signed in to Google and Microsoft. / Oops."},
        {on_both, true, false,
         "I could not send the invitations, because you are not signed in to Microsoft. / Oops."},
    };
    for (const auto& one : cases) {
        // Drops the accounts of the row before. Otherwise Microsoft, signed in for the first row,
        // would still be there for the second, which expects it to be missing.
        events_test::reset_shared_state();
        if (one.google) sign_in_google();
        if (one.microsoft) sign_in_microsoft();
        google.clear_requests();
        microsoft.clear_requests();
        // invite() leaves the prompts as they are, so they are cleared here for the check that
        // none was opened.
        dialogs->prompts.clear();
        invite(one.event, "new@example.net");
        EXPECT_EQ(dialogs->said(), strings{one.said});
        EXPECT_TRUE(dialogs->prompts.empty());
        EXPECT_EQ(stored(), std::vector{one.event});
        EXPECT_TRUE(google.requests_to("PATCH", "/").empty());
        EXPECT_TRUE(microsoft.requests_to("PATCH", "/").empty());
    }
}

TEST_F(events_invite, an_event_replaced_while_the_prompt_was_open_gets_nobody) {
    sign_in_google();
    const auto event = google_event();
    store({event});
    show_view("Date View.");
    // The replacement differs only in alarmtype, which is not part of the row text. The list looks
    // the same, but the record is no longer equal to the one the menu was opened on.
    auto fresh = event;
    fresh.alarmtype = "None.";
    // A pull puts a fresh record in its place while the user types.
    struct replacing_dialogs : events_test::scripted_dialogs {
        persk::event_record fresh;
        std::optional<std::string> prompt_or_cancel(const std::string& title, const std::string& caption,
                                                    bool new_lines) override {
            {
                // The lock covers only the swap and is released before the prompt returns, so the
                // handler can get at the store afterwards.
                std::lock_guard lock(persk::events_mutex);
                persk::events = {fresh};
            }
            // A valid address, so that nobody being added cannot be put down to the text typed.
            answers = {std::string("new@example.net")};
            return scripted_dialogs::prompt_or_cancel(title, caption, new_lines);
        }
    };
    // These dialogs take the place of the fixture's, so the boxes must be read from here; the
    // fixture's own object no longer hears of any.
    auto replacing = std::make_shared<replacing_dialogs>();
    replacing->fresh = fresh;
    program::install_dialogs(replacing);
    open_menu_and_choose("Invite new people.");
    // Neither the success message nor an error may appear, and the fresh record must keep exactly
    // the attendees it came with.
    EXPECT_TRUE(replacing->boxes.empty());
    EXPECT_EQ(stored(), std::vector{fresh});
}

}  // namespace
