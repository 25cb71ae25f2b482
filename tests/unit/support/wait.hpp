// Waits for something another thread or process does. The limit only keeps a broken build from
// hanging; no test asserts how long anything takes.
#pragma once

#include <chrono>
#include <thread>

namespace test_support {

template <typename Condition>
bool wait_until(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto give_up = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace test_support
