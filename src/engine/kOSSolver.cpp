#include "engine/kOSSolver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "kernel/kOSModel.h"

namespace {

// The position of model in models, or -1 (also for null).
int indexOf(const std::vector<kOSModel*>& models, const kOSModel* model) {
  if (model == nullptr) return -1;
  for (size_t i = 0; i < models.size(); ++i) {
    if (models[i] == model) return static_cast<int>(i);
  }
  return -1;
}

void appendDistinct(std::vector<kOSModel*>& models, kOSModel* model) {
  if (model != nullptr && indexOf(models, model) < 0) models.push_back(model);
}

}  // namespace

kOSSolver::kOSSolver(std::vector<kOSLink> inputs, std::vector<kOSLink> outputs)
    : inputLinks(std::move(inputs)),
      outputLinks(std::move(outputs)),
      invalid(false),
      minimalStepLength(1.0 / 1440.0),
      accuracy(0.001) {
  if (inputLinks.empty() && outputLinks.empty()) return;

  // The models taking part, in order of first appearance: per input link its
  // destination before its source, then the sources of the output links.
  std::vector<kOSModel*> models;
  for (const kOSLink& link : inputLinks) {
    appendDistinct(models, link.subject());
    appendDistinct(models, link.dependsOn());
  }
  for (const kOSLink& link : outputLinks) appendDistinct(models, link.dependsOn());

  std::vector<int> level;
  if (!levelModels(models, level)) {
    invalid = true;
    return;
  }

  bool reported = false;
  for (size_t i = 0; i < models.size(); ++i) {
    if (level[i] >= 0) continue;
    if (!reported) std::printf("[Error]: There are models outside the network hierarchy:\n");
    reported = true;
    std::printf("\t#%d\t%s\n", static_cast<int>(i), models[i]->modelId().c_str());
  }

  const int highest = models.empty() ? -1 : *std::max_element(level.begin(), level.end());
  for (int l = highest; l >= 0; --l) {
    for (size_t i = 0; i < models.size(); ++i) {
      if (level[i] == l) solvingOrder.push_back(models[i]);
    }
  }
}

bool kOSSolver::levelModels(const std::vector<kOSModel*>& models, std::vector<int>& level) {
  const int n = static_cast<int>(models.size());
  level.assign(models.size(), -1);

  // Each input link between two models of the list, as (source, destination)
  // positions in the list.
  std::vector<std::pair<int, int>> edges;
  std::vector<bool> feedsModel(models.size(), false);
  for (const kOSLink& link : inputLinks) {
    const int source = indexOf(models, link.dependsOn());
    if (source >= 0) feedsModel[source] = true;
    const int destination = indexOf(models, link.subject());
    if (source >= 0 && destination >= 0) edges.emplace_back(source, destination);
  }

  std::vector<int> roots;
  for (int i = 0; i < n; ++i) {
    if (!feedsModel[i]) roots.push_back(i);
  }
  if (roots.empty()) {
    std::printf("[Error]: Could not find the root of the model tree.\n");
    return false;
  }

  // Longest-path levelling from each root in turn. A pass at level L takes
  // every model of level L (as it stands when the pass reaches it) and puts
  // each model that feeds it at L + 1 or above; passes repeat while they move
  // any model. In an acyclic network no level reaches the number of models,
  // so a model raised from a pass at that level is caught in a loop.
  for (int root : roots) {
    level[root] = 0;
    bool moved = true;
    for (int L = 0; moved; ++L) {
      moved = false;
      for (int u = 0; u < n; ++u) {
        if (level[u] != L) continue;
        for (const auto& edge : edges) {
          if (edge.second != u) continue;
          const int s = edge.first;
          if (level[s] < 0) {
            level[s] = L + 1;
            moved = true;
          } else if (level[s] <= L) {
            if (L >= n) {
              std::printf("[Error]: There is circular dependency between models.\n");
              std::printf("         Models %s and %s are parts of a loop.\n",
                          models[s]->modelId().c_str(), models[u]->modelId().c_str());
              return false;
            }
            level[s] = L + 1;
            moved = true;
          }
        }
      }
    }
  }
  return true;
}

void kOSSolver::setMinStepLength(double value) {
  if (value > 0.0) {
    minimalStepLength = value;
  } else {
    std::printf("[Warning]: Invalid minimal step length value (%lf) for solver.\n", value);
  }
}

void kOSSolver::setAccuracy(double value) {
  if (value > 0.0) {
    accuracy = value;
  } else {
    std::printf("[Warning]: Invalid accuracy value (%lf) for solver.\n", value);
  }
}

void kOSSolver::drive(std::vector<kOSLink>& links) {
  for (kOSLink& link : links) link.zerodest();
  for (kOSLink& link : links) link.linkadd();
}

bool kOSSolver::solve1Step(double t0, double t1, kOSInitialValues* initialValues) {
  // Only an ordered start after the end is skipped; equal times and NaN go on.
  if (t0 > t1) return true;
  if (initialValues != nullptr) failedModels.clear();

  drive(inputLinks);
  bool solved = true;
  for (kOSModel* model : solvingOrder) {
    if (!model->solve1Step(t0, t1, initialValues, minimalStepLength, accuracy)) {
      failedModels.push_back(model);
      solved = false;
    }
    // All links into inputs, data sources included: an input fed by a data
    // column and by a model keeps both contributions for the models after it.
    drive(inputLinks);
  }
  drive(outputLinks);
  return solved;
}

kOSSolver::ModelState kOSSolver::modelState() const {
  ModelState state;
  for (kOSModel* model : solvingOrder) {
    if (model == nullptr) continue;
    const std::string modelId = model->modelId();
    if (modelId.empty()) continue;
    std::map<std::string, double> values;
    for (const std::string& name : model->variableNames()) {
      const double* cell = model->routlet(name);
      values[name] = cell != nullptr ? *cell : 0.0;
    }
    state[modelId] = values;
  }
  return state;
}

void kOSSolver::setModelState(ModelState state) {
  failedModels.clear();
  for (kOSModel* model : solvingOrder) {
    if (model == nullptr) {
      std::printf("[Error]: Invalid model pointer.\n");
      continue;
    }
    model->resetState();
    const std::string modelId = model->modelId();
    auto entry = state.find(modelId);
    if (entry == state.end()) {
      std::printf("[Error]: No state information for %s.\n", modelId.c_str());
      continue;
    }
    for (const std::string& name : model->variableNames()) {
      auto value = entry->second.find(name);
      model->setStateVariable(name, value != entry->second.end() ? value->second : 0.0);
    }
  }
}
