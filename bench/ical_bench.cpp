// The Calendar screen's iCalendar import of a 10,000-event file beside libical's bare parse of
// the same text, the import of a calendar whose one event carries one unfolded attachment line
// of up to 31 MB beside libical's bare parse of it and a plain read of its lines, the export of
// the events, and the refill of the days list at 1,000, 10,000 and 100,000 events (the window's
// own update_days; run under a display, e.g. xvfb-run). The big calendars are made at run time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include <libical/ical.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>

#include "dalvo/day_events.hpp"
#include "dalvo/ical_export.hpp"
#include "dalvo/ical_import.hpp"
#include "dalvo/ical_write.hpp"
#include "persk/persk.hpp"
#include "platform/paths.hpp"
#include "program/mywin.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& work_folder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("merivane-ical-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

// A calendar as Google exports one: a zone table, zoned starts, attendees with answers, folded
// descriptions.
std::string google_like_calendar(int count) {
    std::mt19937 random(7);
    std::string text =
        "BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\nVERSION:2.0\r\n"
        "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nX-WR-CALNAME:Work\r\nBEGIN:VTIMEZONE\r\nTZID:Europe/London\r\n"
        "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0000\r\nTZOFFSETTO:+0100\r\nTZNAME:BST\r\nDTSTART:19700329T010000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0100\r\n"
        "TZOFFSETTO:+0000\r\nTZNAME:GMT\r\nDTSTART:19701025T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    char start[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(start, sizeof start, "%04d%02d%02dT%02d%02d00", 2027 + static_cast<int>(random() % 3),
                      1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28),
                      static_cast<int>(random() % 24), static_cast<int>(random() % 60));
        text += "BEGIN:VEVENT\r\nDTSTART;TZID=Europe/London:" + std::string(start) +
                "\r\nDTEND;TZID=Europe/London:" + std::string(start) + "\r\nDTSTAMP:20261201T120000Z\r\n" +
                "UID:event" + std::to_string(i) + "@google.com\r\n" +
                "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=Ann Lee;X\r\n"
                " -NUM-GUESTS=0:mailto:ann@example.com\r\n"
                "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=\r\n"
                " TRUE;CN=bob@example.com;X-NUM-GUESTS=0:mailto:bob@example.com\r\n"
                "CREATED:20261130T101010Z\r\n"
                "DESCRIPTION:Quarterly figures\\, first draft\\; bring the laptop.\\nRoom 4 on t\r\n"
                " he second floor.\r\nLAST-MODIFIED:20261201T115959Z\r\nLOCATION:Room 4\r\nSEQUENCE:0\r\n"
                "STATUS:CONFIRMED\r\nSUMMARY:Meeting " +
                std::to_string(i) + "\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

const fs::path& calendar_file(int count) {
    static std::map<int, fs::path> made;
    auto found = made.find(count);
    if (found != made.end()) return found->second;
    const fs::path file = work_folder() / ("calendar-" + std::to_string(count) + ".ics");
    platform::paths::write_file_atomically(file, google_like_calendar(count));
    return made.emplace(count, file).first->second;
}

// One event with an attachment written on one unfolded line, as some mail programs export it:
// about `megabytes` MB in all, within the import's 32 MiB limit.
const fs::path& long_line_file(int megabytes) {
    static std::map<int, fs::path> made;
    auto found = made.find(megabytes);
    if (found != made.end()) return found->second;
    std::string text =
        "BEGIN:VCALENDAR\r\nPRODID:-//Mail//EN\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:big@example.com\r\n"
        "DTSTAMP:20261201T120000Z\r\nDTSTART:20270317T090500Z\r\nSUMMARY:Plans\r\n"
        "ATTACH;FMTTYPE=application/pdf;ENCODING=BASE64;VALUE=BINARY:";
    const std::size_t size = static_cast<std::size_t>(megabytes) * 1000 * 1000;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    text.reserve(size + 200);
    while (text.size() < size) text += alphabet[text.size() % 64];
    text += "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const fs::path file = work_folder() / ("long-line-" + std::to_string(megabytes) + ".ics");
    platform::paths::write_file_atomically(file, text);
    return made.emplace(megabytes, file).first->second;
}

void clear_store() {
    std::lock_guard lock(persk::events_mutex);
    persk::events.clear();
    persk::events.shrink_to_fit();
}

// libical alone: the text already in memory, parsed into components and freed.
void bare_parse(benchmark::State& state) {
    const std::string text = platform::paths::read_file(calendar_file(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        icalcomponent* root = icalparser_parse_string(text.c_str());
        benchmark::DoNotOptimize(root);
        icalcomponent_free(root);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The import from the chosen path: read, checked, parsed, every record built, then appended.
void import_from_path(benchmark::State& state) {
    const fs::path& file = calendar_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        clear_store();
        state.ResumeTiming();
        dalvo::ical::append_to_store(dalvo::ical::import_records(file));
    }
    clear_store();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void long_line_import(benchmark::State& state) {
    const fs::path& file = long_line_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto records = dalvo::ical::import_records(file);
        if (records.size() != 1) state.SkipWithError("the calendar did not import");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(file)));
}

// libical alone on the same text, as it reads a calendar given whole.
void long_line_bare_parse(benchmark::State& state) {
    const std::string text = platform::paths::read_file(long_line_file(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        icalcomponent* root = icalparser_parse_string(text.c_str());
        benchmark::DoNotOptimize(root);
        icalcomponent_free(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}

// The floor: the file read and cut into its lines, nothing parsed.
void long_line_plain_read(benchmark::State& state) {
    const fs::path& file = long_line_file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string text = platform::paths::read_file(file);
        std::size_t lines = 0;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(file)));
}

void export_to_folder(benchmark::State& state) {
    const auto records = dalvo::ical::import_records(calendar_file(static_cast<int>(state.range(0))));
    for (auto _ : state) dalvo::ical::export_events(work_folder(), records);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A store of `count` events over three years, some repeating, for the days list to count.
void fill_store(int count) {
    std::mt19937 random(42);
    const persk::repeat_steps repeats[] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
                                           {0, 0, 1, 0, 0}, {0, 0, 7, 0, 0}, {0, 1, 0, 0, 0}};
    std::vector<persk::event_record> events;
    for (int i = 0; i < count; ++i) {
        persk::event_record r;
        r.year = 2027 + static_cast<int>(random() % 3);
        r.month = 1 + static_cast<int>(random() % 12);
        r.day = 1 + static_cast<int>(random() % 28);
        r.hour = static_cast<int>(random() % 24);
        r.minute = static_cast<int>(random() % 60);
        r.category = "Work";
        r.alarmtype = "None.";
        r.text = "Meeting " + std::to_string(i);
        r.repeat = repeats[random() % std::size(repeats)];
        events.push_back(std::move(r));
    }
    std::lock_guard lock(persk::events_mutex);
    persk::events = std::move(events);
}

Mywin* window() {
    static Mywin* made = [] {
        auto* w = new Mywin(nullptr, "Merivane");
        w->timer.Stop();
        w->timer2.Stop();
        w->changeyear(persk::fake_event("2028"));
        return w;
    }();
    return made;
}

void update_days(benchmark::State& state) {
    if (!wxTheApp) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    fill_store(static_cast<int>(state.range(0)));
    {
        std::lock_guard lock(persk::state_mutex);
        for (int d = 1; d <= 28; d += 3) persk::notes["2028:3:" + std::to_string(d)] = {"a", "b"};
    }
    Mywin* w = window();
    for (auto _ : state) w->update_days(0);
    clear_store();
}

// The counting of update_days alone: the month in one pass, and count_events day by day.
void count_month(benchmark::State& state) {
    fill_store(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(dalvo::count_events_month(2028, 3));
    clear_store();
}

void count_day_by_day(benchmark::State& state) {
    fill_store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int total = 0;
        for (int d = 1; d <= 31; ++d) total += dalvo::count_events(2028, 3, d);
        benchmark::DoNotOptimize(total);
    }
    clear_store();
}

BENCHMARK(bare_parse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(import_from_path)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(long_line_plain_read)->Arg(3)->Arg(12)->Arg(31)->Unit(benchmark::kMillisecond);
BENCHMARK(long_line_import)->Arg(3)->Arg(12)->Arg(31)->Unit(benchmark::kMillisecond);
// libical's time grows with the square of the line: 31 MB takes minutes, so it runs once.
BENCHMARK(long_line_bare_parse)->Arg(3)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(long_line_bare_parse)->Arg(31)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(export_to_folder)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(update_days)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(count_month)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(count_day_by_day)->Arg(100000)->Unit(benchmark::kMillisecond);

class bench_app : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The window needs a display; without one the other benchmarks still run.
    if (std::getenv("DISPLAY")) {
        wxApp::SetInstance(new bench_app);
        if (wxEntryStart(argc, argv)) wxTheApp->CallOnInit();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(work_folder(), ignored);
    return 0;
}
