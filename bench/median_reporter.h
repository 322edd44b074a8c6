// A console reporter that also keeps one time per benchmark: the median of
// its repetitions when repetitions were asked for, else its single run. The
// benchmark programs print their ratios from these times once all have run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

enum class TimeKind { cpu, real };

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter(OutputOptions options, TimeKind kind) : ConsoleReporter(options), kind_(kind) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || !wanted(run)) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      if (aggregate && run.aggregate_name != "median") continue;
      const std::string name = nameOf(run);
      const double time = kind_ == TimeKind::cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      if (aggregate || fromMedian_.count(name) == 0) times_[name] = time;
      if (aggregate) fromMedian_[name] = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The kept time of a benchmark, or 0 when it did not run.
  double timeOf(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 protected:
  virtual bool wanted(const Run&) const { return true; }
  virtual std::string nameOf(const Run& run) const { return run.run_name.str(); }

 private:
  TimeKind kind_;
  std::map<std::string, double> times_;
  std::map<std::string, bool> fromMedian_;
};
