/*
 * Runs each body on a thread of its own, kept in a shared list until it is joined. One mutex
 * guards the list and the setting of each done flag; that change wakes wait_for, while start and
 * join_all do the joining.
 */
#include "program/workers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/log.hpp"

namespace program::workers {

namespace {

struct worker {
    std::string name;
    std::thread thread;
    std::atomic<bool> done{false};
};

std::mutex mutex;
std::condition_variable finished;
std::list<std::unique_ptr<worker>> all;

// Joins the threads that have ended, so the list does not grow over a long run.
void reap_finished() {
    for (auto it = all.begin(); it != all.end();) {
        // The flag is set under the mutex that start holds here, so a thread seen as done no
        // longer needs it and the join cannot deadlock.
        if ((*it)->done) {
            (*it)->thread.join();
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void start(const std::string& name, std::function<void()> body) {
    std::lock_guard lock(mutex);
    reap_finished();
    auto entry = std::make_unique<worker>();
    entry->name = name;
    // Moving the unique_ptr into the list leaves the worker at this address, so the thread's
    // pointer stays valid.
    worker* self = entry.get();
    entry->thread = std::thread([self, name, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception& failure) {
            platform::log::get("program")->debug("{} thread ended: {}", name, failure.what());
        } catch (...) {
            platform::log::get("program")->debug("{} thread ended by an unknown failure", name);
        }
        {
            // Set under the mutex, so wait_for cannot miss the change between its test and its
            // sleep.
            std::lock_guard lock(mutex);
            self->done = true;
        }
        finished.notify_all();
    });
    all.push_back(std::move(entry));
}

void join_all() {
    for (;;) {
        std::unique_ptr<worker> next;
        {
            std::lock_guard lock(mutex);
            if (all.empty()) return;
            next = std::move(all.front());
            all.pop_front();
        }
        // Joins with the mutex free, because the ending thread needs it to set its flag.
        next->thread.join();
    }
}

bool wait_for(const std::vector<std::string>& names, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return finished.wait_until(lock, deadline, [&] {
        for (const auto& entry : all)
            if (!entry->done && std::find(names.begin(), names.end(), entry->name) != names.end()) return false;
        return true;
    });
}

int running() {
    std::lock_guard lock(mutex);
    int count = 0;
    for (const auto& entry : all) count += entry->done ? 0 : 1;
    return count;
}

}  // namespace program::workers
