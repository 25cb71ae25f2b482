// Answers to invitations from the context menu, sent to the fake Google and Microsoft.
#include "gui/events_support.hpp"

namespace {

using events_test::record;
using strings = std::vector<std::string>;

// Expected on two different routes: a Google event whose record lists no attender at all, and an
// Outlook event that the user organised.
const std::string not_updated =
    "I could not update the event status. Either you are the creator, or this event is not shared with anyone. / Oops.";

// Each test builds an invitation in the record store and on a fake service, answers it through the
// context menu, then compares three things: the message boxes, the requests the fake received and
// the whole stored record. Comparing whole records means a change to any other field also fails
// the test.
struct events_answers : events_test::events_screen {
    // The base SetUp runs first because this override replaces it. The calendars must exist before
    // a test body builds an invitation, since the builders add events to them. The id returned for
    // the Outlook calendar is kept because outlook_item and the request paths need it, not the
    // calendar's name.
    void SetUp() override {
        events_screen::SetUp();
        google.add_calendar(events_test::primary, "Mine");
        outlook = microsoft.add_calendar("Calendar", microsoft.user_name, microsoft.user_address);
    }

    // An invitation on Google: the user's own entry and a guest Google knows by name.
    persk::event_record google_invitation() {
        auto r = record(2031, 4, 1, 9, 0, "Planning", events_test::primary);
        r.alarmtype = "Repetitive.";
        r.reminders = {true, true, false};
        r.confirmed = "needsAction";
        // The guest comes first and the user second, so the tests change attenders[1] for a Google
        // answer. The last value marks the user's own entry: true for the user, nullopt for the
        // guest, just as the guest's JSON below has no "self" key.
        r.attenders = {{"guest@example.org", "accepted", std::nullopt}, {events_test::me, "needsAction", true}};
        // The guest's display name stands in Google's copy but not in the record's attenders. A
        // patch put together from the record alone would therefore lack it, and the comparison of
        // the patch body would fail.
        const std::string id = google.add_event(
            events_test::primary,
            {{"summary", "Planning"},
             {"start", {{"dateTime", "2031-04-01T09:00:00+02:00"}}},
             {"organizer", {{"email", "boss@example.com"}}},
             {"attendees",
              {{{"email", "guest@example.org"}, {"responseStatus", "accepted"}, {"displayName", "Guest"}},
               {{"email", events_test::me}, {"responseStatus", "needsAction"}, {"self", true}}}}});
        // The link pairs the calendar with the id the fake returned. The tests dereference
        // event_id to build the path they expect, so it has to be set here.
        r.gc = {{events_test::primary, id}};
        return r;
    }
    // An invitation on Outlook, linked to its copy.
    persk::event_record outlook_invitation(const std::string& organizer = "boss@example.com") {
        // The organizer goes into Outlook's copy only. By default it is somebody else, which lets
        // the answer through; with the user's own address the fake refuses it.
        auto r = record(2031, 4, 1, 9, 0, "Review", "Calendar");
        // The user's entry is first here, the other way round from the Google invitation, so
        // Outlook tests change attenders[0]. The second entry is there to show that another
        // person's status is left alone.
        r.attenders = {{microsoft.user_address, "NeedsResponse", true}, {"boss@example.com", "NeedsResponse", false}};
        const std::string id = outlook_item(outlook, "Review", "2031-04-01T09:00:00.0000000", organizer);
        r.microsoft_id = {{"Calendar", id}};
        r.mc = {"Calendar"};
        return r;
    }
    // The store is filled before the view is shown, because the rows come from the records. With a
    // single record in the store there is only one event the menu can act on.
    void answer(const persk::event_record& r, const std::string& entry) {
        store({r});
        show_view("Date View.");
        open_menu_and_choose(entry);
    }
    // Picks out the POST requests that carry an answer, judged by the end of their path. Other
    // POST requests under the same prefix are left out, so an empty result speaks of accept and
    // decline only.
    std::vector<fakes::recorded_request> outlook_answers() const {
        std::vector<fakes::recorded_request> found;
        for (const auto& request : microsoft.requests_to("POST", "/v1.0/me/events/"))
            if (request.path.ends_with("/accept") || request.path.ends_with("/decline")) found.push_back(request);
        return found;
    }
    std::string outlook;
};

TEST_F(events_answers, each_answer_to_a_google_event_reaches_google_as_its_word) {
    // The menu entry, the word kept in the record and the word sent to Google are separate
    // columns, so that each can be checked by itself even though the last two agree for Google.
    struct answer_case {
        const char* entry;
        const char* local;
        const char* sent;
    };
    for (const answer_case& one : std::vector<answer_case>{
             {"Attending.", "accepted", "accepted"},
             {"Tentative.", "tentative", "tentative"},
             {"Declined.", "declined", "declined"},
         }) {
        // The three passes share one fixture. Without this clearing the second pass would find two
        // boxes and two patches, and both the text and the count would fail.
        dialogs->boxes.clear();
        google.clear_requests();
        sign_in_google();
        // Built anew in each pass, so the answer starts from "needsAction" in the record and on
        // Google. An answer left by the pass before cannot satisfy this one.
        const auto invitation = google_invitation();
        answer(invitation, one.entry);

        EXPECT_EQ(dialogs->said(), strings{"Event response updated. / Great."}) << one.entry;
        auto patches = google.requests_to("PATCH", "/calendar/v3/calendars/");
        ASSERT_EQ(patches.size(), 1u) << one.entry;
        EXPECT_EQ(patches[0].path, "/calendar/v3/calendars/" + events_test::primary + "/events/" +
                                       *invitation.gc[0].event_id);
        // The value "all" asks Google to notify the guests of the change; without it the organiser
        // might not hear of the answer.
        EXPECT_EQ(patches[0].param("sendUpdates"), "all");
        // The patch holds the attendees and nothing else, but it holds the full list. Google
        // replaces an array as a whole when it is patched, so sending the user's entry alone would
        // remove the guest from the event.
        const nlohmann::json expected = {
            {"attendees",
             {{{"email", "guest@example.org"}, {"responseStatus", "accepted"}, {"displayName", "Guest"}},
              {{"email", events_test::me}, {"responseStatus", one.sent}, {"self", true}}}}};
        EXPECT_EQ(patches[0].json(), expected) << one.entry;

        // The expected record is the invitation with one word changed. For "Declined." the entry
        // at index 1 goes from "needsAction" to "declined", while the guest's "accepted" at index
        // 0 stays.
        auto answered = invitation;
        answered.attenders[1].responseStatus = one.local;
        EXPECT_EQ(stored(), std::vector{answered}) << one.entry << ": the rest of the record stays as it was";
        // The selection must still resolve to the record after the store has changed, and give the
        // new status rather than the old one.
        EXPECT_EQ(*win->selected_event(), answered);
    }
}

TEST_F(events_answers, google_refusals_say_why_and_change_nothing) {
    // No entry of the user's: the user made it, or it is shared with no one.
    sign_in_google();
    auto own_event = google_invitation();
    // Only the record loses its attenders; the copy on Google still lists the user. The refusal
    // thus goes by the record, and it comes before any patch is sent.
    own_event.attenders = {};
    answer(own_event, "Attending.");
    EXPECT_EQ(dialogs->said(), strings{not_updated});
    EXPECT_TRUE(google.requests_to("PATCH", "/").empty());
    EXPECT_EQ(stored(), std::vector{own_event});

    // Signed out of Google: the answer cannot go, and the record says nothing it did not send.
    {
        // The account object is shared state, so it is reset under the mutex. The block ends
        // before answer() is called, so this thread does not hold the lock while the handler runs.
        std::lock_guard lock(persk::state_mutex);
        persk::gao.reset();
    }
    dialogs->boxes.clear();
    // Cleared before the invitation is built, which is early enough: add_event places the event in
    // the fake without a recorded request. The check below can then demand that nothing at all was
    // sent, reads included.
    google.clear_requests();
    const auto invitation = google_invitation();
    answer(invitation, "Attending.");
    EXPECT_EQ(dialogs->said(),
              strings{"I could not send your response, because you are not signed in to Google. / Oops."});
    EXPECT_TRUE(google.requests().empty());
    EXPECT_EQ(stored(), std::vector{invitation});
}

TEST_F(events_answers, a_google_event_that_left_the_store_ends_without_a_message_and_a_failed_patch_is_said) {
    sign_in_google();
    const auto invitation = google_invitation();
    store({invitation});
    show_view("Date View.");
    // The hook stands in for the popup and gets the menu that econtext built. It changes the store
    // first and picks the entry second, which is the order of events when a pull finishes under an
    // open menu. ProcessWindowEvent runs the handler before it returns, so the results are there
    // once econtext is done.
    win->show_menu = [this](wxMenu& menu) {
        // A pull replaced the record while the menu was open.
        store({});
        wxCommandEvent chosen(wxEVT_MENU, menu.FindItem("Attending."));
        win->ProcessWindowEvent(chosen);
    };
    platform::list_event event(platform::LIST_CONTEXT_MENU);
    win->econtext(event);
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_TRUE(google.requests_to("PATCH", "/").empty());
    EXPECT_TRUE(stored().empty());

    // The record claims no answer that Google did not take.
    google.fail_next(fakes::fault::status_500, 1, "/calendar/v3/calendars/");
    // One failure is armed, so a silent second try would succeed and end in "Great." The expected
    // message shows that the first failure ends the answer, and the stored record still reads
    // "needsAction".
    answer(invitation, "Declined.");
    EXPECT_EQ(dialogs->said(), strings{"An error occurred, and the calendar service did not take the change, so "
                                       "nothing was changed here. / Oops."});
    EXPECT_EQ(stored(), std::vector{invitation});
}

TEST_F(events_answers, a_pull_that_reorders_the_store_while_the_menu_is_open_moves_no_answer_to_another_event) {
    sign_in_google();
    const auto invitation = google_invitation();
    auto earlier = record(2031, 4, 1, 8, 0, "Breakfast", events_test::primary);
    // Both neighbours also carry an entry of the user's. An answer given to the wrong event would
    // therefore change a record visibly instead of being turned away for want of an attender.
    earlier.attenders = {{events_test::me, "needsAction", true}};
    auto later = record(2031, 4, 1, 17, 0, "Drinks", events_test::primary);
    later.attenders = {{events_test::me, "needsAction", true}};
    // The invitation starts at index 0 and the later event at index 1. Once the hook has run,
    // Breakfast is at 0, the invitation at 1 and Drinks at 2, so an index remembered from before
    // the menu opened would answer Breakfast.
    store({invitation, later});
    show_view("Date View.");
    choose_event("09:00; Planning; Never.");
    win->show_menu = [&](wxMenu& menu) {
        // The pull brought an earlier event: the chosen one is now second, not first.
        store({earlier, invitation, later});
        wxCommandEvent chosen(wxEVT_MENU, menu.FindItem("Attending."));
        win->ProcessWindowEvent(chosen);
    };
    platform::list_event event(platform::LIST_CONTEXT_MENU);
    win->econtext(event);

    EXPECT_EQ(dialogs->said(), strings{"Event response updated. / Great."});
    auto answered = invitation;
    answered.attenders[1].responseStatus = "accepted";
    // Compares all three records in order, so it covers both that the invitation was answered and
    // that its neighbours were not.
    EXPECT_EQ(stored(), (std::vector{earlier, answered, later}));
    auto patches = google.requests_to("PATCH", "/calendar/v3/calendars/");
    // ASSERT rather than EXPECT, because the next check reads patches[0], which does not exist in
    // an empty list.
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].path, "/calendar/v3/calendars/" + events_test::primary + "/events/" +
                                   *invitation.gc[0].event_id);
}

TEST_F(events_answers, an_event_on_both_calendars_is_answered_on_google_only) {
    sign_in_google();
    sign_in_microsoft();
    auto both = google_invitation();
    // Called mainly for what it does to the fake: it adds a real Outlook copy, and the link to it
    // is taken over. The rest of the returned record is dropped. With both accounts signed in and
    // both links live, only the choice of service can keep Outlook from getting an answer.
    both.microsoft_id = outlook_invitation().microsoft_id;
    both.mc = {"Calendar"};
    answer(both, "Declined.");
    EXPECT_EQ(dialogs->said(), strings{"Event response updated. / Great."});
    EXPECT_EQ(google.requests_to("PATCH", "/calendar/v3/calendars/").size(), 1u);
    EXPECT_TRUE(outlook_answers().empty());
}

TEST_F(events_answers, outlook_accepts_and_declines_the_linked_copy_and_keeps_the_answer_locally) {
    for (const std::string entry : {"Attending.", "Declined."}) {
        // Signing in comes before the clearing, so whatever was requested up to that point is not
        // counted among this pass's requests.
        sign_in_microsoft();
        dialogs->boxes.clear();
        microsoft.clear_requests();
        const auto invitation = outlook_invitation();
        answer(invitation, entry);
        const bool accepted = entry == "Attending.";
        EXPECT_EQ(dialogs->said(), strings{"Event response sent. / Great!"}) << entry;
        auto sent = outlook_answers();
        ASSERT_EQ(sent.size(), 1u) << entry;
        EXPECT_EQ(sent[0].path,
                  "/v1.0/me/events/" + *invitation.microsoft_id[0].event_id + (accepted ? "/accept" : "/decline"));
        // The flag makes Outlook send the response to the organiser, rather than only noting it in
        // the user's own calendar.
        EXPECT_EQ(sent[0].json(), (nlohmann::json{{"sendResponse", true}}));
        // Requests that go on beyond "/events" are allowed; what must not appear is the bare
        // listing of the calendar, which is how a search would begin.
        for (const auto& request : microsoft.requests_to("GET", "/v1.0/me/calendars/" + outlook + "/events"))
            EXPECT_NE(request.path, "/v1.0/me/calendars/" + outlook + "/events") << "no search: the link names it";

        auto answered = invitation;
        // The local word differs from the one used for Google: "Attending." is stored as
        // "attending" here and as "accepted" there. The other person's entry at index 1 keeps
        // "NeedsResponse".
        answered.attenders[0].responseStatus = accepted ? "attending" : "declined";
        EXPECT_EQ(stored(), std::vector{answered}) << entry << ": only the entries that are the user's";
    }
}

TEST_F(events_answers, outlook_messages_for_tentative_a_lost_event_a_refusal_and_a_signed_out_account) {
    // Signed out: said, and nothing changes.
    const auto signed_out = outlook_invitation();
    answer(signed_out, "Declined.");
    EXPECT_EQ(dialogs->said(),
              strings{"I could not send your response, because you are not signed in to Microsoft. / Oops."});
    EXPECT_EQ(stored(), std::vector{signed_out});
    dialogs->boxes.clear();

    // Outlook does not answer while the event is looked for.
    sign_in_microsoft();
    // The failure hits the first request under this prefix, whatever its kind. The answer must
    // stop there: no accept or decline follows, and the record is unchanged.
    microsoft.fail_next(fakes::fault::status_500, 1, "/v1.0/me/");
    const auto unanswered = outlook_invitation();
    answer(unanswered, "Declined.");
    EXPECT_EQ(dialogs->said(), strings{"An error occurred, and the calendar service did not take the change, so "
                                       "nothing was changed here. / Oops."});
    EXPECT_EQ(stored(), std::vector{unanswered});
    EXPECT_TRUE(outlook_answers().empty());
    dialogs->boxes.clear();

    sign_in_microsoft();
    answer(outlook_invitation(), "Tentative.");
    EXPECT_EQ(dialogs->said(), strings{"You can not tentatively accept Outlook events. / Oops."});
    EXPECT_TRUE(outlook_answers().empty());

    // Its title was changed on Outlook since the last pull, and its link is stale.
    dialogs->boxes.clear();
    auto renamed = outlook_invitation();
    // Both ways to the event are closed: the id is unknown to Outlook, and the copy there is
    // titled "Review", not "Review (old title)". Changing only one of them would not do, since a
    // stale link alone falls back to the search.
    renamed.text = "Review (old title)";
    renamed.microsoft_id[0].event_id = "AAMk-gone";
    answer(renamed, "Attending.");
    EXPECT_EQ(dialogs->said(), strings{"I could not find the event!"  " / Oops."});
    EXPECT_TRUE(outlook_answers().empty());

    // The user organised it: Outlook refuses the answer and the record keeps what it had.
    dialogs->boxes.clear();
    const auto own = outlook_invitation(microsoft.user_address);
    answer(own, "Attending.");
    EXPECT_EQ(dialogs->said(), strings{not_updated});
    // The message alone would not prove that the record was left alone, as the refusal comes from
    // Outlook after the request was made.
    EXPECT_EQ(stored(), std::vector{own});
}

TEST_F(events_answers, a_stale_outlook_link_falls_back_to_the_search_by_title_and_start) {
    sign_in_microsoft();
    // Added before the right copy, so a search that took the first event with a matching title
    // would decline the one at 15:00.
    outlook_item(outlook, "Review", "2031-04-01T15:00:00.0000000");  // same day, another time
    const std::string copy = outlook_item(outlook, "Review", "2031-04-01T09:00:00.0000000");
    // Built by hand because outlook_invitation() would link the record to a live copy, and the
    // search would never be needed.
    auto invitation = record(2031, 4, 1, 9, 0, "Review", "Calendar");
    invitation.attenders = {{microsoft.user_address, "NeedsResponse", true}};
    invitation.microsoft_id = {{"Calendar", "AAMk-gone"}};
    invitation.mc = {"Calendar"};
    answer(invitation, "Declined.");
    EXPECT_EQ(dialogs->said(), strings{"Event response sent. / Great!"});
    auto sent = outlook_answers();
    ASSERT_EQ(sent.size(), 1u);
    // The path must hold the id that the search found, not the stale one from the record.
    EXPECT_EQ(sent[0].path, "/v1.0/me/events/" + copy + "/decline");
}

}  // namespace
