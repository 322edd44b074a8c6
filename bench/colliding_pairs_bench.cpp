// All colliding pairs of a world of shapes: COLLIDINGPAIRS next to
//  (a) the double loop over TESTCOLLISION (worlds up to 10,000 shapes), and
//  (b) Box2D 2.4's broad phase (b2BroadPhase, built for the frame from the
//      shapes' plumb lines) producing candidate pairs, each then tested both
//      ways with the same TESTCOLLISION, the pairs sorted like ours.
//
// Worlds: 1,000, 10,000 and 100,000 stars of 8 to 32 vertices (radii in
// [0.5, 1] of a scale of 8 to 12), turned at random and scattered over a
// square whose side is chosen so that about 1 % of all pairs of shapes have
// overlapping plumb lines (counter box_pair_fraction, measured on a sample
// of pairs): every shape overlaps some 10, 100 and 1,000 others. One more
// world of 100,000 is spread like a game's (each shape overlapping about 5
// others: "sparse"). Fixed seeds.
//
// Then frames of a moving world, as a game runs them: every shape moving
// each frame, or a tenth of them (every tenth shape), each by its own small
// velocity (to and fro, so the world stays as made). Per frame, next to
// COLLIDINGPAIRS (which keeps nothing between frames): Box2D's dynamic tree
// kept across frames (b2DynamicTree, one proxy per shape: MoveProxy for the
// shapes that moved, which re-inserts only those that left their fattened
// boxes; the moved proxies queried for new candidate pairs; candidate
// pairs kept while their fattened boxes overlap, as Box2D's contact list
// keeps them; each candidate tested both ways with TESTCOLLISION, the pairs
// sorted), and the broad phase rebuilt every frame as above.
//
// Every method must give the same pairs as COLLIDINGPAIRS (computed once
// when the world is made); the first timed run of each is checked, outside
// the timing, and a difference stops the benchmark with an error.
//
// Box2D stores boxes in single precision: each box is rounded outwards, so
// its candidates include every pair whose double boxes overlap (Box2D also
// adds its own margin); TESTCOLLISION's own box test then decides, as in the
// double loop. Box2D's time includes refreshing the plumb lines it builds
// its boxes from, building the broad phase, the exact tests and the sort.
//
// Run from a Release build: build/<dir>/bin/colliding_pairs_bench. A table of
// times and ratios is printed at the end.
#include <benchmark/benchmark.h>

#include <box2d/b2_broad_phase.h>
#include <box2d/b2_dynamic_tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "kestrum/kestrum.h"
#include "median_reporter.h"

namespace {

using kestrum::CollisionPair;
using kestrum::Polygon;

struct World {
  std::vector<Polygon> shapes;
  std::vector<CollisionPair> expected;  // COLLIDINGPAIRS' answer, checked against the others
  double boxPairFraction = 0;
  std::string error;
};

// Side of the square over which the shapes are scattered: two boxes of
// side about w (some 17 units here) overlap when their centres are within w
// on both axes, with chance about (2w / side)^2; 350 makes that 1 %, 4,950
// makes it 0.005 %.
constexpr double kDenseSide = 350.0;
constexpr double kSparseSide = 4950.0;

std::unique_ptr<World> makeWorld(int count, double side) {
  auto w = std::make_unique<World>();
  std::mt19937_64 rng(1234 + count);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> vertices(8, 32);
  for (int i = 0; i < count; ++i) {
    Polygon s;
    const int n = vertices(rng);
    std::vector<kestrum::Vertex> ring;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n, r = 0.5 + 0.5 * u(rng);
      ring.emplace_back(r * std::cos(a), r * std::sin(a), 0xFFFFFFFF, 0);
    }
    kestrum::ADDVERTICES(s, ring.data(), n, 1);
    s.x = u(rng) * side;
    s.y = u(rng) * side;
    s.angle = u(rng) * 2 * std::numbers::pi;
    s.scale = 8.0 + 4.0 * u(rng);
    kestrum::UPDATEPLUMBLINES(s);
    w->shapes.push_back(std::move(s));
  }
  long overlapping = 0;
  constexpr long kSamples = 1'000'000;
  std::uniform_int_distribution<int> pick(0, count - 1);
  for (long k = 0; k < kSamples; ++k) {
    const Polygon& a = w->shapes[static_cast<size_t>(pick(rng))];
    const Polygon& b = w->shapes[static_cast<size_t>(pick(rng))];
    overlapping += a.plumbMinX <= b.plumbMaxX && b.plumbMinX <= a.plumbMaxX && a.plumbMinY <= b.plumbMaxY &&
                   b.plumbMinY <= a.plumbMaxY;
  }
  w->boxPairFraction = static_cast<double>(overlapping) / kSamples;
  w->expected = kestrum::COLLIDINGPAIRS(w->shapes.data(), count);
  return w;
}

World& worldOf(int count, double side) {
  static std::map<std::pair<int, double>, std::unique_ptr<World>> worlds;
  auto& slot = worlds[{count, side}];
  if (!slot) slot = makeWorld(count, side);
  return *slot;
}

bool samePairs(const std::vector<CollisionPair>& a, const std::vector<CollisionPair>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& l, const auto& r) {
           return l.first == r.first && l.second == r.second;
         });
}

// ---- The three methods --------------------------------------------------------------

void doubleLoop(World& w, std::vector<CollisionPair>& pairs) {
  pairs.clear();
  const int32_t n = static_cast<int32_t>(w.shapes.size());
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (i != j && kestrum::TESTCOLLISION(w.shapes[i], w.shapes[j])) pairs.push_back({i, j});
    }
  }
}

// Collects Box2D's candidate pairs (each unordered pair once) and tests
// them both ways.
struct Box2dPairs {
  std::vector<Polygon>* shapes;
  std::vector<CollisionPair>* pairs;
  void AddPair(void* a, void* b) {
    const auto i = static_cast<int32_t>(reinterpret_cast<intptr_t>(a));
    const auto j = static_cast<int32_t>(reinterpret_cast<intptr_t>(b));
    if (kestrum::TESTCOLLISION((*shapes)[i], (*shapes)[j])) pairs->push_back({i, j});
    if (kestrum::TESTCOLLISION((*shapes)[j], (*shapes)[i])) pairs->push_back({j, i});
  }
};

float down(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -INFINITY) : f;
}
float up(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, INFINITY) : f;
}

void box2dBroadPhase(World& w, std::vector<CollisionPair>& pairs) {
  pairs.clear();
  b2BroadPhase broadPhase;
  for (size_t i = 0; i < w.shapes.size(); ++i) {
    Polygon& s = w.shapes[i];
    kestrum::UPDATEPLUMBLINES(s);
    b2AABB box;
    box.lowerBound.Set(down(s.plumbMinX), down(s.plumbMinY));
    box.upperBound.Set(up(s.plumbMaxX), up(s.plumbMaxY));
    broadPhase.CreateProxy(box, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
  Box2dPairs collect{&w.shapes, &pairs};
  broadPhase.UpdatePairs(&collect);
  std::sort(pairs.begin(), pairs.end(), [](const CollisionPair& l, const CollisionPair& r) {
    return l.first != r.first ? l.first < r.first : l.second < r.second;
  });
}

enum class Method { collidingPairs, doubleLoop, box2d };

const char* nameOf(Method m) {
  switch (m) {
    case Method::collidingPairs: return "kestrum_COLLIDINGPAIRS";
    case Method::doubleLoop: return "double_loop_TESTCOLLISION";
    case Method::box2d: return "box2d_broad_phase_TESTCOLLISION";
  }
  return "?";
}

void run(Method m, World& w, std::vector<CollisionPair>& pairs) {
  switch (m) {
    case Method::collidingPairs:
      kestrum::FINDCOLLIDINGPAIRS(w.shapes.data(), static_cast<int32_t>(w.shapes.size()), pairs);
      break;
    case Method::doubleLoop: doubleLoop(w, pairs); break;
    case Method::box2d: box2dBroadPhase(w, pairs); break;
  }
}

void BM_CollidingPairs(benchmark::State& state, Method m, int count, double side) {
  World& w = worldOf(count, side);
  std::vector<CollisionPair> pairs;
  // One untimed run first, as a game's frames after its first: working
  // memory (ours, Box2D's, the pairs') is then already at hand.
  if (m != Method::doubleLoop) run(m, w, pairs);
  bool checked = false;
  for (auto _ : state) {
    run(m, w, pairs);
    benchmark::DoNotOptimize(pairs.data());
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (!samePairs(pairs, w.expected)) state.SkipWithError("the pairs differ from COLLIDINGPAIRS'");
      state.ResumeTiming();
    }
  }
  state.counters["pairs"] = static_cast<double>(w.expected.size());
  state.counters["box_pair_fraction"] = w.boxPairFraction;
}

// ---- Moving worlds -------------------------------------------------------------------

// Box2D's dynamic tree as a game keeps it: one proxy per shape, candidate
// pairs kept from frame to frame.
struct KeptTree {
  b2DynamicTree tree;
  std::vector<int32_t> proxy;             // per shape
  std::vector<CollisionPair> candidates;  // first < second, fattened boxes overlapping
  std::unordered_set<uint64_t> known;     // the candidates, as first << 32 | second
  std::vector<int32_t> moved;             // this frame's shapes that left their fattened box
};

uint64_t keyOf(int32_t a, int32_t b) {
  return static_cast<uint64_t>(std::min(a, b)) << 32 | static_cast<uint32_t>(std::max(a, b));
}

b2AABB boxOf(const Polygon& s) {
  b2AABB box;
  box.lowerBound.Set(down(s.plumbMinX), down(s.plumbMinY));
  box.upperBound.Set(up(s.plumbMaxX), up(s.plumbMaxY));
  return box;
}

struct NewCandidates {
  KeptTree* kept;
  int32_t self;
  bool QueryCallback(int32_t proxy) {
    const auto other = static_cast<int32_t>(reinterpret_cast<intptr_t>(kept->tree.GetUserData(proxy)));
    if (other != self && kept->known.insert(keyOf(self, other)).second) {
      kept->candidates.push_back({std::min(self, other), std::max(self, other)});
    }
    return true;
  }
};

struct Moving {
  World* world;
  std::vector<double> vx, vy;
  std::unique_ptr<KeptTree> kept;
  double sign = 1;
};

std::unique_ptr<Moving> makeMoving(int count, double side) {
  auto m = std::make_unique<Moving>();
  m->world = &worldOf(count, side);
  std::mt19937_64 rng(99 + count);
  std::uniform_real_distribution<double> u(0.0, 2 * std::numbers::pi);
  for (int i = 0; i < count; ++i) {
    const double heading = u(rng);
    m->vx.push_back(0.5 * std::cos(heading)), m->vy.push_back(0.5 * std::sin(heading));
  }
  return m;
}

// Moves the shapes whose index is a multiple of every (1: all of them).
void moveShapes(Moving& m, int every) {
  std::vector<Polygon>& shapes = m.world->shapes;
  for (size_t i = 0; i < shapes.size(); i += static_cast<size_t>(every)) {
    shapes[i].x += m.sign * m.vx[i], shapes[i].y += m.sign * m.vy[i];
  }
  m.sign = -m.sign;
}

void keptTreeFrame(Moving& m, int every, std::vector<CollisionPair>& pairs) {
  std::vector<Polygon>& shapes = m.world->shapes;
  const int32_t n = static_cast<int32_t>(shapes.size());
  if (!m.kept) {
    // The first frame builds the tree and queries every shape.
    m.kept = std::make_unique<KeptTree>();
    for (int32_t i = 0; i < n; ++i) {
      kestrum::UPDATEPLUMBLINES(shapes[i]);
      m.kept->proxy.push_back(m.kept->tree.CreateProxy(boxOf(shapes[i]), reinterpret_cast<void*>(static_cast<intptr_t>(i))));
      m.kept->moved.push_back(i);
    }
  } else {
    m.kept->moved.clear();
    for (int32_t i = 0; i < n; i += every) {
      kestrum::UPDATEPLUMBLINES(shapes[i]);
      const b2Vec2 step(static_cast<float>(-m.sign * m.vx[i]), static_cast<float>(-m.sign * m.vy[i]));
      if (m.kept->tree.MoveProxy(m.kept->proxy[i], boxOf(shapes[i]), step)) m.kept->moved.push_back(i);
    }
  }
  KeptTree& k = *m.kept;
  for (int32_t i : k.moved) {
    NewCandidates q{&k, i};
    k.tree.Query(&q, k.tree.GetFatAABB(k.proxy[i]));
  }
  // Candidates whose fattened boxes no longer overlap are dropped; the rest
  // are tested both ways.
  pairs.clear();
  size_t kept = 0;
  for (const CollisionPair& c : k.candidates) {
    if (!b2TestOverlap(k.tree.GetFatAABB(k.proxy[c.first]), k.tree.GetFatAABB(k.proxy[c.second]))) {
      k.known.erase(keyOf(c.first, c.second));
      continue;
    }
    k.candidates[kept++] = c;
    if (kestrum::TESTCOLLISION(shapes[c.first], shapes[c.second])) pairs.push_back({c.first, c.second});
    if (kestrum::TESTCOLLISION(shapes[c.second], shapes[c.first])) pairs.push_back({c.second, c.first});
  }
  k.candidates.resize(kept);
  std::sort(pairs.begin(), pairs.end(), [](const CollisionPair& l, const CollisionPair& r) {
    return l.first != r.first ? l.first < r.first : l.second < r.second;
  });
}

enum class Kept { collidingPairs, box2dRebuilt, box2dKept };

const char* nameOf(Kept k) {
  switch (k) {
    case Kept::collidingPairs: return "kestrum_COLLIDINGPAIRS";
    case Kept::box2dRebuilt: return "box2d_broad_phase_rebuilt";
    case Kept::box2dKept: return "box2d_tree_kept_MoveProxy";
  }
  return "?";
}

void BM_MovingFrames(benchmark::State& state, Kept method, int count, double side, int every) {
  // A world of its own per method, so that one's kept tree sees only its
  // own frames.
  static std::map<std::tuple<int, int, int>, std::unique_ptr<Moving>> movings;
  auto& slot = movings[{static_cast<int>(method), count, every}];
  if (!slot) slot = makeMoving(count, side);
  Moving& m = *slot;
  std::vector<CollisionPair> pairs, expected;
  auto frame = [&] {
    moveShapes(m, every);
    switch (method) {
      case Kept::collidingPairs:
        kestrum::FINDCOLLIDINGPAIRS(m.world->shapes.data(), count, pairs);
        break;
      case Kept::box2dRebuilt: box2dBroadPhase(*m.world, pairs); break;
      case Kept::box2dKept: keptTreeFrame(m, every, pairs); break;
    }
  };
  frame();  // the first frame (building the kept tree) is not timed
  bool checked = false;
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(pairs.data());
    if (!checked) {
      state.PauseTiming();
      checked = true;
      expected = kestrum::COLLIDINGPAIRS(m.world->shapes.data(), count);
      if (!samePairs(pairs, expected)) state.SkipWithError("the pairs differ from COLLIDINGPAIRS'");
      state.ResumeTiming();
    }
  }
  // Back to the world as made: the static benchmarks and the others use it.
  if (m.sign < 0) moveShapes(m, every);
  state.counters["pairs"] = static_cast<double>(pairs.size());
}

}  // namespace

int main(int argc, char** argv) {
  struct Size {
    const char* name;
    int count;
    double side;
    int iterations;  // COLLIDINGPAIRS and Box2D; the double loop runs once
  };
  const Size kSizes[] = {{"1000", 1000, kDenseSide, 20},
                         {"10000", 10'000, kDenseSide, 3},
                         {"100000", 100'000, kDenseSide, 1},
                         {"100000_sparse", 100'000, kSparseSide, 3}};
  auto benchName = [](const Size& size, Method m) {
    return std::string("CollidingPairs/") + size.name + "/" + nameOf(m);
  };
  for (const Size& size : kSizes) {
    for (Method m : {Method::collidingPairs, Method::box2d, Method::doubleLoop}) {
      if (m == Method::doubleLoop && size.count > 10'000) continue;
      const int count = size.count;
      const double side = size.side;
      benchmark::RegisterBenchmark(benchName(size, m).c_str(),
                                   [m, count, side](benchmark::State& s) { BM_CollidingPairs(s, m, count, side); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(m == Method::doubleLoop ? 1 : size.iterations);
    }
  }
  struct MovingSize {
    const char* name;
    int count;
    double side;
    int iterations;
  };
  const MovingSize kMoving[] = {{"1000", 1000, kDenseSide, 20},
                                {"10000", 10'000, kDenseSide, 5},
                                {"100000_sparse", 100'000, kSparseSide, 5}};
  auto movingName = [](const MovingSize& size, int every, Kept k) {
    return std::string("Moving/") + size.name + (every == 1 ? "/all/" : "/tenth/") + nameOf(k);
  };
  for (const MovingSize& size : kMoving) {
    for (int every : {1, 10}) {
      for (Kept k : {Kept::collidingPairs, Kept::box2dRebuilt, Kept::box2dKept}) {
        const int count = size.count;
        const double side = size.side;
        benchmark::RegisterBenchmark(movingName(size, every, k).c_str(),
                                     [k, count, side, every](benchmark::State& s) { BM_MovingFrames(s, k, count, side, every); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(size.iterations);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                : benchmark::ConsoleReporter::OO_Tabular,
                          TimeKind::cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-14s %16s %16s %16s %14s %14s\n", "shapes", "COLLIDINGPAIRS", "Box2D + test", "double loop",
              "Box2D / ours", "loop / ours");
  for (const Size& size : kSizes) {
    auto time = [&](Method m) {
      return reporter.timeOf(benchName(size, m) + "/iterations:" +
                             std::to_string(m == Method::doubleLoop ? 1 : size.iterations));
    };
    const double ours = time(Method::collidingPairs), box2d = time(Method::box2d), loop = time(Method::doubleLoop);
    if (ours <= 0) continue;
    std::printf("%-14s %13.2f ms %13.2f ms %13.2f ms %13.1fx %13.1fx\n", size.name, ours, box2d, loop,
                box2d / ours, loop / ours);
  }
  std::printf("\n%-22s %16s %16s %16s %14s %14s\n", "moving, per frame", "COLLIDINGPAIRS", "Box2D rebuilt",
              "Box2D kept", "rebuilt / ours", "kept / ours");
  for (const MovingSize& size : kMoving) {
    for (int every : {1, 10}) {
      auto time = [&](Kept k) {
        return reporter.timeOf(movingName(size, every, k) + "/iterations:" + std::to_string(size.iterations));
      };
      const double ours = time(Kept::collidingPairs), rebuilt = time(Kept::box2dRebuilt), kept = time(Kept::box2dKept);
      if (ours <= 0) continue;
      std::printf("%-22s %13.2f ms %13.2f ms %13.2f ms %13.1fx %13.1fx\n",
                  (std::string(size.name) + (every == 1 ? ", all" : ", a tenth")).c_str(), ours, rebuilt, kept,
                  rebuilt / ours, kept / ours);
    }
  }
  benchmark::Shutdown();
  return 0;
}
