// The key queue and the poll: the device is serviced every `pollsPerService`
// polls (the first poll included), a full queue drops new keys, and keys typed
// ahead are taken before a wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/Keyboard.h"

namespace pixmar::platform {
namespace {

// Delivers its keys one per service, and counts the calls.
struct CountingDevice final : KeyDevice {
    std::deque<std::uint8_t> arriving;
    std::deque<std::uint8_t> pending;  // arrived between services
    int services = 0;
    int waits = 0;
    void service(KeyQueue& queue) override {
        ++services;
        if (!arriving.empty()) {
            queue.push(arriving.front());
            arriving.pop_front();
        }
    }
    bool waitForKey(KeyQueue& queue, std::string_view) override {
        ++waits;
        if (arriving.empty()) return false;
        queue.push(arriving.front());
        arriving.pop_front();
        return true;
    }
    void takePending(KeyQueue& queue) override {
        while (!pending.empty()) {
            queue.push(pending.front());
            pending.pop_front();
        }
    }
};

TEST(KeyQueue, KeepsTheFirstSixteenKeysInOrderAndDropsTheRest) {
    KeyQueue queue;
    for (int k = 0; k < 20; ++k) queue.push(static_cast<std::uint8_t>('a' + k));
    std::string taken;
    while (KeyText key = queue.pop()) taken += static_cast<char>(*key);
    EXPECT_EQ(taken, "abcdefghijklmnop");
    EXPECT_TRUE(queue.empty());
    // Emptied, it takes keys again, across the end of its ring.
    for (int round = 0; round < 3; ++round) {
        for (char c : std::string("xyz12")) queue.push(static_cast<std::uint8_t>(c));
        std::string again;
        while (KeyText key = queue.pop()) again += static_cast<char>(*key);
        EXPECT_EQ(again, "xyz12");
    }
}

TEST(KeyQueue, PollsServiceTheDeviceOncePerPeriodStartingWithTheFirst) {
    struct Case {
        std::uint32_t period;
        int polls;
        int services;
    };
    for (Case c : {Case{1, 10, 10}, Case{4, 1, 1}, Case{4, 4, 1}, Case{4, 5, 2}, Case{4, 9, 3},
                   Case{0, 3, 3}, Case{4096, 10000, 3}}) {
        CountingDevice device;
        Keyboard keyboard(device, c.period);
        for (int i = 0; i < c.polls; ++i) keyboard.pollKey();
        EXPECT_EQ(device.services, c.services) << "period " << c.period << ", " << c.polls;
    }
}

TEST(KeyQueue, AKeyArrivesAtTheServicingPollAndIsTakenOnce) {
    CountingDevice device;
    device.arriving = {'1', '2'};
    Keyboard keyboard(device, 3);
    std::vector<KeyText> polls;
    for (int i = 0; i < 7; ++i) polls.push_back(keyboard.pollKey());
    EXPECT_EQ(polls, (std::vector<KeyText>{'1', std::nullopt, std::nullopt, '2', std::nullopt,
                                           std::nullopt, std::nullopt}));
}

TEST(KeyQueue, KeysTypedAheadAreTakenBeforeAnyWait) {
    CountingDevice device;
    device.pending = {'4'};
    device.arriving = {'2'};
    Keyboard keyboard(device, 1000);
    EXPECT_EQ(keyboard.takeTypedAhead(), KeyText{'4'});
    EXPECT_EQ(keyboard.takeTypedAhead(), std::nullopt);
    EXPECT_EQ(keyboard.waitKey("?"), KeyText{'2'});
    EXPECT_EQ(device.waits, 1);
    // The device has nothing more: the wait ends empty.
    EXPECT_EQ(keyboard.waitKey("?"), std::nullopt);
}

// Keys that a take or a wait leaves in the queue come at the next polls, one
// each, and the device is still serviced every third poll, counted from the
// first, whatever came in between.
TEST(KeyQueue, KeysLeftInTheQueueComeAtTheNextPollsAndServicesKeepTheirPeriod) {
    CountingDevice device;
    device.pending = {'a', 'b', 'c'};
    device.arriving = {'1', '2', '3'};
    Keyboard keyboard(device, 3);
    struct Poll {
        KeyText key;
        int services;
    };
    std::vector<Poll> seen;
    auto poll = [&] {
        KeyText key = keyboard.pollKey();
        seen.push_back({key, device.services});
    };
    poll();                                              // services: '1'
    EXPECT_EQ(keyboard.takeTypedAhead(), KeyText{'a'});  // 'b' and 'c' stay
    poll();
    poll();
    poll();  // the fourth poll services: '2' after the queue's last
    poll();
    EXPECT_EQ(keyboard.waitKey("?"), KeyText{'3'});
    poll();
    poll();  // the seventh services, with nothing left to give
    const std::vector<Poll> expected = {{'1', 1},         {'b', 1},          {'c', 1},
                                        {'2', 2},         {std::nullopt, 2}, {std::nullopt, 2},
                                        {std::nullopt, 3}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].key, expected[i].key) << "poll " << i + 1;
        EXPECT_EQ(seen[i].services, expected[i].services) << "poll " << i + 1;
    }
}

// pollEach against a loop that polls before each unit one by one: the same
// keys reach the same units, the device is serviced as often, and the polls
// after the loop fall where they would. Two keys arrive, one of them waiting
// in the queue over the next poll.
TEST(KeyQueue, PollsCountedInRunsReachTheUnitsThatPollsOneByOneReach) {
    struct Seen {
        std::uint64_t unit;
        std::uint8_t key;
        bool operator==(const Seen&) const = default;
    };
    for (std::uint32_t period : {1u, 3u, 1000u})
        for (std::uint64_t units : {0u, 1u, 5u, 2500u}) {
            SCOPED_TRACE(std::to_string(period) + " " + std::to_string(units));
            CountingDevice oneDevice, runDevice;
            oneDevice.arriving = runDevice.arriving = {0, 0, 'a', 'b', 0, 'c'};
            Keyboard one(oneDevice, period), run(runDevice, period);
            one.pollKey();  // the loops start in the middle of a period
            run.pollKey();
            std::vector<Seen> seenOne, seenRun;
            for (std::uint64_t u = 0; u < units; ++u)
                if (KeyText key = one.pollKey()) seenOne.push_back({u, *key});
            std::uint64_t quietUnits = 0;
            const std::uint64_t end = run.pollEach(
                0, units,
                [&](std::uint64_t from, std::uint64_t to) {
                    quietUnits += to - from;
                    return to;
                },
                [&](std::uint64_t at) {
                    if (KeyText key = run.pollKey()) seenRun.push_back({at, *key});
                    return true;
                });
            EXPECT_EQ(end, units);
            EXPECT_TRUE(seenRun == seenOne);
            EXPECT_EQ(runDevice.services, oneDevice.services);
            if (period == 1000 && units == 2500) {
                EXPECT_GT(quietUnits, 2400u);
            }
            for (int after = 0; after < 2100; ++after) ASSERT_EQ(run.pollKey(), one.pollKey());
            EXPECT_EQ(runDevice.services, oneDevice.services);
        }
}

// A stretch that ends the loop early had its stopping unit polled: the next
// poll is that of the unit after it.
TEST(KeyQueue, AStretchThatStopsCountsThePollOfItsLastUnit) {
    for (std::uint64_t stopAt : {0u, 1u, 7u, 9u}) {
        CountingDevice oneDevice, runDevice;
        Keyboard one(oneDevice, 10), run(runDevice, 10);
        one.pollKey();
        run.pollKey();
        for (std::uint64_t u = 0; u <= stopAt; ++u) one.pollKey();
        const std::uint64_t end = run.pollEach(
            0, 100,
            [&](std::uint64_t from, std::uint64_t to) {
                return stopAt >= from && stopAt < to ? stopAt : to;
            },
            [&](std::uint64_t at) {
                run.pollKey();
                return at != stopAt;
            });
        EXPECT_EQ(end, stopAt);
        for (int after = 0; after < 25; ++after) run.pollKey(), one.pollKey();
        EXPECT_EQ(runDevice.services, oneDevice.services) << stopAt;
    }
}

// Counting more polls at once than can only count down would wrap the
// countdown and leave the device unserviced for good: it stops the program.
TEST(KeyQueueDeathTest, AnOverCountStopsTheProgram) {
    CountingDevice device;
    Keyboard keyboard(device, 10);
    keyboard.pollKey();
    ASSERT_EQ(keyboard.quietPolls(), 9u);
    EXPECT_DEATH(keyboard.countQuietPolls(10), "");
    // A stretch that claims to have gone past its end is such an over-count.
    EXPECT_DEATH(keyboard.pollEach(
                     0, 100, [](std::uint64_t, std::uint64_t to) { return to + 1; },
                     [](std::uint64_t) { return true; }),
                 "");
    keyboard.countQuietPolls(9);  // the bound itself is allowed
    EXPECT_EQ(keyboard.quietPolls(), 0u);
    EXPECT_EQ(device.services, 1);
    keyboard.pollKey();
    EXPECT_EQ(device.services, 2);
}

}  // namespace
}  // namespace pixmar::platform
