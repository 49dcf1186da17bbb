// Evaluations per second of the evaluator on sediment layouts built in code
// (the same objects a layout file makes): the shipped plug-ins are loaded
// through the model factory, their states are written into the data table by
// output links, and error models compare them with measured columns that one
// simulation with perturbed parameters produced.
//
//   small:  one oecd_308_A model, 20 rows, one normal error model
//   large:  oecd_308_A, oecd_308_B and oecd_308_C, 2,000 rows, three
//           comparisons (normal, normal with Box-Cox, Nash-Sutcliffe)
//
// Then the growth of the maximum resident set size between 100 and 1,000
// evaluations of the small layout, for full runs and for partial runs in
// which a model fails every step; it must stay below 1 MB. Last the time of
// a full run in which the model fails every step, over 2,000 and 20,000 rows:
// a failed evaluation must cost in proportion to its rows.
//
// Usage: evaluation [models directory]   (default "models", the release build's)
#include "data/kOSDataTable.h"
#include "engine/kOSLink.h"
#include "engine/kOSModelFactory.h"
#include "engine/kOSSolver.h"
#include "evaluation/kOSComparisonLink.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSParameterManager.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Parameter {
  const char* name;
  double value;
};

// Rates per day, a sediment of 2 % organic carbon and porosity 0.6.
const Parameter kParameters[] = {
    {"kwpm", 0.12}, {"kspm", 0.05}, {"kspn", 0.02}, {"ksmn", 0.01}, {"kwmc", 0.03},
    {"ksmc", 0.015}, {"Koc", 120.0}, {"dKoc", 0.8}, {"focsed", 2.0}, {"D_p", 0.4},
    {"D_m", 0.5}, {"theta", 0.6}, {"Zwc", 6.0}, {"Zs", 2.5},
};

struct Comparison {
  const char* model;     // model id
  const char* variable;  // its state written into "<id>_<variable>"
  const char* method;
  const char* settings;  // sigma, or "" for none
  double lambda1;
};

long maxRssKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A layout in code: models by type name, output links into modelled columns,
// measured columns from a run with perturbed parameters, and the evaluator.
class SedimentLayout {
public:
  SedimentLayout(kOSModelFactory& factory, const std::vector<std::pair<std::string, std::string>>& models,
                 int rows, double dt, const std::vector<Comparison>& comparisons)
      : factory(factory) {
    // The table: time, then per comparison a modelled and a measured column.
    std::string text = "t";
    for (const Comparison& c : comparisons) {
      text += std::string(" ") + c.model + "_" + c.variable + " obs_" + c.model + "_" + c.variable;
    }
    text += "\n";
    char line[64];
    for (int r = 0; r < rows; ++r) {
      snprintf(line, sizeof line, "%.6g", r * dt);
      text += line;
      for (size_t i = 0; i < comparisons.size(); ++i) text += " 0 0";
      text += "\n";
    }
    fileName = "evaluation_bench_" + std::to_string(getpid()) + ".txt";
    FILE* file = fopen(fileName.c_str(), "w");
    fputs(text.c_str(), file);
    fclose(file);
    table.reset(new kOSDataTable(fileName));
    table->setTField("t");
    remove(fileName.c_str());

    for (const Parameter& p : kParameters) store.initParam(p.name, "", p.value);
    initials.setDefaultValueForVariable(100.0, "Pw");

    std::vector<kOSLink> outputs;
    for (const auto& m : models) {
      kOSModel* model = factory.newModelOfType(m.second);
      if (model == nullptr) {
        fprintf(stderr, "model type %s is not available\n", m.second.c_str());
        exit(1);
      }
      model->setModelId(m.first);
      model->bind(&store);
      modelList.push_back(model);
    }
    for (const Comparison& c : comparisons) {
      const std::string column = std::string(c.model) + "_" + c.variable;
      kOSLink link;
      link.establish(modelNamed(c.model), c.variable, table->portForColumn(column));
      outputs.push_back(link);
    }
    solver.reset(new kOSSolver({}, outputs));

    evaluator.setDataTable(table.get());
    evaluator.setSolver(solver.get());
    evaluator.setParameters(&store);
    evaluator.setInitialValues(&initials);
    std::vector<kOSComparisonLink> links;
    std::vector<kOSEvaluatorMethod*> methods;
    for (const Comparison& c : comparisons) {
      const std::string column = std::string(c.model) + "_" + c.variable;
      kOSComparisonLink link(table.get(), column, "obs_" + column);
      kOSEvaluatorMethod* method = createEvalMethod(c.method);
      method->setComparisonLink(link);
      std::multimap<std::string, std::string> settings;
      if (c.settings[0] != '\0') settings.insert({"sigma", c.settings});
      settings.insert({"lambda_1", std::to_string(c.lambda1)});
      settings.insert({"lambda_2", "1"});
      method->setParameterStorage(&store);
      method->setParams(settings);
      links.push_back(link);
      methods.push_back(method);
    }
    evaluator.setComparisonLinks(links);
    evaluator.setEvaluatorMethods(methods);
    evaluator.setVerbose(false);

    // Measurements: one run with every rate 10 % higher, copied over.
    std::vector<double> values = store.plainValues();
    for (size_t i = 0; i < 6; ++i) values[i] *= 1.1;
    evaluator.evaluate(values);
    table->setRow(-1);  // columns are copied without a current row
    for (const Comparison& c : comparisons) {
      const std::string column = std::string(c.model) + "_" + c.variable;
      table->copyColumn(column, "obs_" + column, false);
    }
    store.setPlainValues(nominal());
  }

  ~SedimentLayout() {
    for (kOSModel* model : modelList) {
      model->detach();
      factory.deleteModel(model);
    }
  }

  std::vector<double> nominal() const {
    std::vector<double> values;
    for (const Parameter& p : kParameters) values.push_back(p.value);
    return values;
  }

  kOSModel* modelNamed(const std::string& id) const {
    for (kOSModel* model : modelList) {
      if (model->modelId() == id) return model;
    }
    return nullptr;
  }

  // Evaluations per second over `count` evaluations at slightly moved values.
  double rate(int count, double* lastScore) {
    std::vector<double> values = nominal();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      values[0] = 0.12 * (1.0 + 0.001 * (i % 7));
      *lastScore = evaluator.evaluate(values);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return count / elapsed.count();
  }

  kOSModelFactory& factory;
  std::string fileName;
  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
  kOSInitialValues initials;
  std::vector<kOSModel*> modelList;
  std::unique_ptr<kOSSolver> solver;
  kOSEvaluator evaluator;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string directory = argc > 1 ? argv[1] : "models";
  kOSModelFactory factory(directory);
  for (const char* type : {"oecd_308_A", "oecd_308_B", "oecd_308_C"}) {
    if (!factory.hasModelType(type)) {
      fprintf(stderr, "no plug-in of type %s in \"%s\"\n", type, directory.c_str());
      return 1;
    }
  }

  {
    SedimentLayout small(factory, {{"A", "oecd_308_A"}}, 20, 5.0, {{"A", "Pw", "Normal", "2", 1.0}});
    double score = 0.0;
    small.rate(20, &score);  // warm-up
    const double perSecond = small.rate(2000, &score);
    printf("small layout (1 model, 20 rows, 1 comparison):      %9.1f evaluations/s  (score %.6g)\n",
           perSecond, score);
  }
  {
    SedimentLayout large(factory, {{"A", "oecd_308_A"}, {"B", "oecd_308_B"}, {"C", "oecd_308_C"}}, 2000, 0.05,
                         {{"A", "Pw", "Normal", "2", 1.0},
                          {"B", "Ps", "Normal", "1", 0.5},
                          {"C", "Mw", "NS", "", 1.0}});
    double score = 0.0;
    large.rate(1, &score);  // warm-up
    const double perSecond = large.rate(20, &score);
    printf("large layout (3 models, 2,000 rows, 3 comparisons): %9.2f evaluations/s  (score %.6g)\n",
           perSecond, score);
  }

  // Memory: the peak resident size must not grow with the number of
  // evaluations.
  {
    SedimentLayout layout(factory, {{"A", "oecd_308_A"}}, 20, 5.0, {{"A", "Pw", "Normal", "2", 1.0}});
    double score = 0.0;
    layout.rate(100, &score);
    const long after100 = maxRssKilobytes();
    layout.rate(900, &score);
    const long after1000 = maxRssKilobytes();
    printf("full runs:    max RSS after 100 evaluations %ld kB, after 1,000 %ld kB, growth %ld kB (%s)\n",
           after100, after1000, after1000 - after100, after1000 - after100 < 1024 ? "ok" : "TOO MUCH");

    // Partial runs over rows 5 to 15 from a saved state, with a porosity
    // that fails the model's parameter check at every step.
    layout.evaluator.startRow = 5;
    layout.evaluator.endRow = 15;
    layout.evaluator.savedModelState = layout.solver->modelState();
    std::vector<double> values = layout.nominal();
    values[11] = 1.5;  // theta
    int failed = 0;
    for (int i = 0; i < 100; ++i) failed += layout.evaluator.evaluate(values) == DBL_MAX;
    const long partial100 = maxRssKilobytes();
    for (int i = 0; i < 900; ++i) failed += layout.evaluator.evaluate(values) == DBL_MAX;
    const long partial1000 = maxRssKilobytes();
    printf("failing partial runs (%d of 1,000 failed): after 100 %ld kB, after 1,000 %ld kB, growth %ld kB (%s)\n",
           failed, partial100, partial1000, partial1000 - partial100,
           partial1000 - partial100 < 1024 ? "ok" : "TOO MUCH");
  }

  // Full runs that fail at every row (the porosity again): the time per
  // evaluation must grow with the rows, not with their square.
  {
    double perRow[2] = {0.0, 0.0};
    const int rowCounts[2] = {2000, 20000};
    for (int k = 0; k < 2; ++k) {
      SedimentLayout layout(factory, {{"A", "oecd_308_A"}}, rowCounts[k], 0.05,
                            {{"A", "Pw", "Normal", "2", 1.0}});
      std::vector<double> values = layout.nominal();
      values[11] = 1.5;  // theta
      int failed = 0;
      const int count = 20;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < count; ++i) failed += layout.evaluator.evaluate(values) == DBL_MAX;
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      const double perEvaluation = elapsed.count() / count;
      perRow[k] = perEvaluation / rowCounts[k];
      printf("failing full runs over %d rows (%d of %d failed): %.3f ms per evaluation\n",
             rowCounts[k], failed, count, 1000.0 * perEvaluation);
    }
    printf("failing full runs: time per row at 20,000 rows is %.2f times that at 2,000 (%s)\n",
           perRow[1] / perRow[0], perRow[1] / perRow[0] < 3.0 ? "ok" : "TOO MUCH");
  }
  return 0;
}
