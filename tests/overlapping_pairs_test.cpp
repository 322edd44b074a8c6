// OVERLAPPINGPAIRS against the double loop over SHAPESOVERLAP: the same
// pairs in the same order on random worlds salted with shapes that are
// empty, not numbers, infinite, of zero scale or huge (reaching over the
// whole world), on crowded worlds of stars, with several threads at once on
// one shared array, and when memory runs out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include "kestrum/kestrum.h"
#include "support/shape_helpers.h"

using kestrum::OverlapPair;
using kestrum::Polygon;
using kestrum::Vertex;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The reference answer: it tests each pair once, with the lower index first, and so yields pairs
// sorted by first and then second index. That order is part of what the tests compare.
std::vector<OverlapPair> doubleLoop(const std::vector<Polygon>& world) {
  std::vector<OverlapPair> pairs;
  for (int32_t i = 0; i < static_cast<int32_t>(world.size()); ++i) {
    for (int32_t j = i + 1; j < static_cast<int32_t>(world.size()); ++j) {
      if (kestrum::SHAPESOVERLAP(world[static_cast<size_t>(i)], world[static_cast<size_t>(j)])) pairs.push_back({i, j});
    }
  }
  return pairs;
}

// Writes the pairs as one line, such as "0-1 0-4 ", with a space after each pair, the last
// included. Expected strings must carry that space.
std::string describe(const std::vector<OverlapPair>& pairs) {
  std::string s;
  for (const OverlapPair& p : pairs) {
    s += std::to_string(p.first);
    s += '-';
    s += std::to_string(p.second);
    s += ' ';
  }
  // A word for no pairs keeps a real empty result apart from the empty string that a thread's
  // answer slot starts with.
  return s.empty() ? "none" : s;
}

// A star of n points, open or drawn back to its start, sometimes with a
// pen-up in the middle.
Polygon star(std::mt19937_64& rng, int n, double x, double y, double angle, double scale) {
  std::uniform_real_distribution<double> u(0.4, 1.0);
  std::uniform_int_distribution<int> coin(0, 3);
  Polygon s;
  // Kind 0 leaves the star open; 1, 2 and 3 close it, and 3 also lifts the pen at point n / 2. So
  // about a quarter of the stars are open and a quarter have a gap.
  const int kind = coin(rng);
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * k / n, r = u(rng);
    kestrum::ADDVERTEX(s, r * std::cos(a), r * std::sin(a), 0xFFFFFFFF, kind == 3 && k == n / 2 ? 1 : 0, 1);
  }
  // Closing repeats the first vertex, so a closed star of n points holds n + 1 vertices.
  if (kind != 0) kestrum::ADDVERTEX(s, s.vertices[0], 1);
  s.x = x, s.y = y, s.angle = angle, s.scale = scale;
  return s;
}

// The engine is seeded from the argument alone, so each call starts a fresh sequence and no test
// depends on which tests ran before it.
std::vector<Polygon> randomWorld(uint64_t seed, int count, double side) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> vertices(1, 40);
  std::vector<Polygon> world;
  for (int i = 0; i < count; ++i) {
    world.push_back(star(rng, vertices(rng), u(rng) * side, u(rng) * side, u(rng) * 7, 3 + 10 * u(rng)));
  }
  return world;
}

// Odd shapes among ordinary ones: every kind must be in exactly the pairs
// the double loop gives.
void salt(std::vector<Polygon>& world, double side) {
  std::mt19937_64 rng(99);
  // Replaces a shape instead of adding one, so the count passed on by the caller stays right. The
  // world must not be empty, because the slot is taken modulo its size.
  const auto put = [&](Polygon s, size_t at) { world[at % world.size()] = std::move(s); };
  put(Polygon(), 3);
  put(star(rng, 8, kNaN, 10, 0, 5), 5);
  put(star(rng, 8, 10, 10, kNaN, 5), 7);
  put(star(rng, 8, 10, 10, 0, kInf), 11);
  put(star(rng, 8, kInf, 10, 0, 5), 13);
  put(star(rng, 8, side / 2, side / 2, 0, 0), 17);              // one point
  // Radii start at 0.4, so at scale 3 * side the points lie at least 1.2 sides from the centre.
  // The farthest corner of the square is only about 0.94 sides away.
  put(star(rng, 12, side / 3, side / 3, 0.5, 3 * side), 19);    // over everything
  // Shares its centre with the zero-scale star in slot 17, so a tiny shape is tried around a
  // single point.
  put(star(rng, 3, side / 2, side / 2, 0, side * 0.01), 23);
}

TEST(OverlappingPairs, EqualsTheDoubleLoopOnSaltedRandomWorlds) {
  for (int count : {0, 1, 2, 3, 30, 301}) {
    for (double side : {40.0, 200.0}) {
      // Count and side both enter the seed, so the worlds differ: 30 shapes over 40 use 30 * 7 +
      // 40 = 250, and over 200 they use 410.
      std::vector<Polygon> world = randomWorld(static_cast<uint64_t>(count) * 7 + static_cast<uint64_t>(side), count, side);
      // The slots in salt go up to 23, so from 30 shapes on each odd shape gets a slot of its own.
      // An empty world could not be salted at all.
      if (count >= 30) salt(world, side);
      const std::vector<OverlapPair> expected = doubleLoop(world);
      const std::vector<OverlapPair> pairs = kestrum::OVERLAPPINGPAIRS(world.data(), count);
      ASSERT_EQ(describe(pairs), describe(expected))
          << count << " shapes over " << side << vexlo_test::pairsApart(world, pairs, expected);
      // Two empty lists would also be equal, so the large worlds must really contain overlaps for
      // the comparison to mean something.
      if (count >= 300) {
        EXPECT_GT(expected.size(), static_cast<size_t>(count)) << "a world with pairs to find";
      }
    }
  }
  EXPECT_TRUE(kestrum::OVERLAPPINGPAIRS(nullptr, 5).empty());
}

TEST(OverlappingPairs, FindsCrossingsThatCollidingPairsMisses) {
  // Two bars in an X: no vertex of either lies inside the other.
  std::vector<Polygon> world(2);
  // The bar spans x 0 to 10 and y 4 to 6, and the second one x 4 to 6 and y -5 to 15. They share
  // the square from 4 to 6, and only their edges cross. The first corner is repeated to close each
  // outline.
  for (const Vertex& v : {Vertex(0, 4, 1, 0), Vertex(10, 4, 1, 0), Vertex(10, 6, 1, 0), Vertex(0, 6, 1, 0), Vertex(0, 4, 1, 0)}) {
    kestrum::ADDVERTEX(world[0], v, 1);
  }
  for (const Vertex& v : {Vertex(4, -5, 1, 0), Vertex(6, -5, 1, 0), Vertex(6, 15, 1, 0), Vertex(4, 15, 1, 0), Vertex(4, -5, 1, 0)}) {
    kestrum::ADDVERTEX(world[1], v, 1);
  }
  EXPECT_TRUE(kestrum::COLLIDINGPAIRS(world.data(), 2).empty());
  EXPECT_EQ(describe(kestrum::OVERLAPPINGPAIRS(world.data(), 2)), "0-1 ");
}

TEST(OverlappingPairs, CrowdedWorldOfStarsEqualsTheDoubleLoop) {
  std::vector<Polygon> world = randomWorld(4242, 2000, 600);
  const std::vector<OverlapPair> expected = doubleLoop(world);
  ASSERT_GT(expected.size(), 2000u);
  // Starts with a pair already in the list: the search must replace the contents, since an
  // appended result would begin with "7-8 ".
  std::vector<OverlapPair> pairs = {{7, 8}};
  ASSERT_TRUE(kestrum::FINDOVERLAPPINGPAIRS(world.data(), 2000, pairs));
  EXPECT_EQ(describe(pairs), describe(expected)) << vexlo_test::pairsApart(world, pairs, expected);
}

TEST(OverlappingPairs, ThreadsAtOnceOnOneSharedArray) {
  std::vector<Polygon> world = randomWorld(7, 400, 150);
  salt(world, 150);
  const std::string expected = describe(doubleLoop(world));
  std::vector<std::string> answers(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < answers.size(); ++t) {
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes only its own slot, and the vector is sized beforehand, so the slots need no lock.
    threads.emplace_back([&, t] {
      std::vector<OverlapPair> pairs;
      // The same list is used for all three rounds, so pairs left over from an earlier round would
      // show in the answer.
      for (int round = 0; round < 3; ++round) kestrum::FINDOVERLAPPINGPAIRS(world.data(), 400, pairs);
      answers[t] = describe(pairs);
      // SHAPESOVERLAP on the shared shapes from every thread as well.
      if (kestrum::SHAPESOVERLAP(world[0], world[1]) != kestrum::SHAPESOVERLAP(world[1], world[0])) answers[t] = "asymmetric";
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& a : answers) EXPECT_EQ(a, expected);
}

TEST(OverlappingPairs, RunningOutOfMemoryIsSaidAndLeavesNoPairs) {
  std::vector<Polygon> world = randomWorld(11, 300, 150);
  const std::string expected = describe(doubleLoop(world));
  bool complete = true;
  int refusals = 0;
  // Holds a pair beforehand, so that an empty list afterwards proves the failed search cleared it.
  std::vector<OverlapPair> pairs = {{1, 2}};
  // A fresh thread: a thread keeps its working memory from call to call.
  std::thread([&] {
    allocation_probe::FailingFrom failing(64);
    complete = kestrum::FINDOVERLAPPINGPAIRS(world.data(), 300, pairs);
    // Read inside the thread, while the limit is still in force.
    refusals = allocation_probe::refusals();
  }).join();
  EXPECT_GT(refusals, 0);
  EXPECT_FALSE(complete);
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(describe(kestrum::OVERLAPPINGPAIRS(world.data(), 300)), expected);
}

// SHAPESOVERLAP returns only its answer and has no way to report a failure, so it must reach the
// same result when its allocations are refused.
TEST(ShapesOverlapMemory, LargeShapesWithoutMemoryGiveTheSameAnswer) {
  std::mt19937_64 rng(3);
  std::vector<std::pair<Polygon, Polygon>> cases;
  for (int k = 0; k < 6; ++k) {
    // At k = 0 the centres are 10 apart. At k = 5 they are over 300 apart, while the stars reach
    // at most 100 + 90 = 190, so that pair cannot touch. This gives the cases both answers.
    cases.emplace_back(star(rng, 300, 0, 0, 0.1 * k, 100), star(rng, 200, 60 * k, 10, 0.3, 40 + 10 * k));
  }
  std::vector<int> expected;
  for (const auto& [a, b] : cases) expected.push_back(kestrum::SHAPESOVERLAP(a, b));
  std::vector<int> answers;
  int refusals = 0;
  std::thread([&] {
    allocation_probe::FailingFrom failing(64);
    // The list of answers grows under the limit too. Six ints need 24 bytes, and a capacity
    // doubled to 8 needs 32, both below 64; many more cases would call for reserving the space
    // first.
    for (const auto& [a, b] : cases) answers.push_back(kestrum::SHAPESOVERLAP(a, b));
    refusals = allocation_probe::refusals();
  }).join();
  // Shows that the shapes are large enough to ask for working memory; without a refusal the
  // comparison below would prove nothing.
  EXPECT_GT(refusals, 0);
  EXPECT_EQ(answers, expected);
  EXPECT_NE(std::count(expected.begin(), expected.end(), 1), 0);
  EXPECT_NE(std::count(expected.begin(), expected.end(), 0), 0);
}

}  // namespace
