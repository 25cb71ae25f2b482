// The minute's upkeep and the reminders go by one clock, the machine's, whatever the main clock.
#include "gui/support/window_fixture.hpp"
#include "unit/store_support.hpp"

namespace {

using gui_test::reading;

// The tests fill the store, move the machine's clock with set_time and run one upkeep pass per
// tick_pass, then read back what is left in the store and which messages were shown.
class upkeep_clock : public gui_test::window_fixture {
protected:
    static persk::event_record dinner() {
        persk::event_record r = store_test::record(2024, 3, 1, 12, 0, "Dinner.");
        r.alarmtype = "None.";
        r.reminders = {false, true, false};  // an hour before
        return r;
    }
    // Takes events_mutex itself, so the tests end the inner block with their own lock before they
    // call it.
    std::size_t stored() {
        std::lock_guard lock(persk::events_mutex);
        return persk::events.size();
    }
    // Messages pile up over the whole test, oldest first, so the check at 12:00 expects the 11:00
    // text as well.
    std::vector<std::string> reminders() {
        std::vector<std::string> texts;
        for (const auto& asked : dialogs->of_kind("message")) texts.push_back(asked.text);
        return texts;
    }
};

TEST_F(upkeep_clock, with_a_main_clock_ahead_of_the_machines_every_reminder_comes_before_the_event_goes) {
    // Tokyo runs nine hours ahead of this machine: there the dinner is long past all day.
    persk::main_clock = "Asia/Tokyo";
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events = {dinner()};
    }
    // At 11:00 here Tokyo reads 20:00, so upkeep by the main clock would drop the dinner in this
    // first pass.
    set_time(reading(2024, 3, 1, 11, 0, 0));
    window->tick_pass();
    EXPECT_EQ(reminders(), std::vector<std::string>{"You have a reminder in an hour set as: Dinner."});
    EXPECT_EQ(stored(), 1u);

    set_time(reading(2024, 3, 1, 11, 59, 0));
    window->tick_pass();
    EXPECT_EQ(stored(), 1u);
    set_time(reading(2024, 3, 1, 12, 0, 0));
    window->tick_pass();
    EXPECT_EQ(reminders(), (std::vector<std::string>{"You have a reminder in an hour set as: Dinner.", "Dinner."}));
    EXPECT_EQ(stored(), 1u) << "not past until after its start";

    set_time(reading(2024, 3, 1, 12, 1, 0));
    window->tick_pass();
    EXPECT_EQ(stored(), 0u);
}

TEST_F(upkeep_clock, a_main_clock_that_names_no_zone_stops_no_upkeep) {
    persk::main_clock = "Nowhere/Atlantis";
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events = {dinner()};
    }
    // Five minutes past the start, a single pass must remove the event even though the zone can't
    // be resolved.
    set_time(reading(2024, 3, 1, 12, 5, 0));
    window->tick_pass();
    EXPECT_EQ(stored(), 0u);
}

}  // namespace
