#include "engine/kOSSolver.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "kernel/kOSModel.h"

namespace {

// Positions of the models in the model list. Lists of a thousand models and
// more are common (a connection that fans out over a model type), so the
// network is built with a hash lookup instead of a search of the list.
typedef std::unordered_map<const kOSModel*, int> Positions;

// The position of model in the list, or -1 (also for null).
int positionOf(const Positions& positions, const kOSModel* model) {
  if (model == nullptr) return -1;
  auto it = positions.find(model);
  return it != positions.end() ? it->second : -1;
}

void appendDistinct(std::vector<kOSModel*>& models, Positions& positions, kOSModel* model) {
  if (model == nullptr) return;
  if (positions.emplace(model, static_cast<int>(models.size())).second) models.push_back(model);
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
  Positions positions;
  for (const kOSLink& link : inputLinks) {
    appendDistinct(models, positions, link.subject());
    appendDistinct(models, positions, link.dependsOn());
  }
  for (const kOSLink& link : outputLinks) appendDistinct(models, positions, link.dependsOn());

  std::vector<int> level;
  if (!levelModels(models, level)) {
    invalid = true;
    return;
  }

  for (size_t i = 0; i < models.size(); ++i) {
    if (level[i] >= 0) continue;
    if (outsideNetwork.empty()) {
      std::printf("[Error]: There are models outside the network hierarchy:\n");
    }
    outsideNetwork.push_back(models[i]);
    std::printf("\t#%d\t%s\n", static_cast<int>(i), models[i]->modelId().c_str());
  }

  // Highest level first; within a level, model-list order (a stable sort).
  std::vector<int> ordered;
  for (size_t i = 0; i < models.size(); ++i) {
    if (level[i] >= 0) ordered.push_back(static_cast<int>(i));
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&level](int a, int b) { return level[a] > level[b]; });
  for (int i : ordered) solvingOrder.push_back(models[i]);
}

bool kOSSolver::levelModels(const std::vector<kOSModel*>& models, std::vector<int>& level) {
  const int n = static_cast<int>(models.size());
  level.assign(models.size(), -1);
  Positions positions;
  for (int i = 0; i < n; ++i) positions.emplace(models[i], i);

  // Per model the models that feed it: the sources of the input links into
  // it, in link-list order, all lists in one array (feeders[first[u]] to
  // feeders[first[u + 1] - 1] for model u).
  std::vector<std::pair<int, int>> edges;  // (source, destination) positions
  std::vector<bool> feedsModel(models.size(), false);
  std::vector<int> first(models.size() + 1, 0);
  for (const kOSLink& link : inputLinks) {
    const int source = positionOf(positions, link.dependsOn());
    if (source >= 0) feedsModel[source] = true;
    const int destination = positionOf(positions, link.subject());
    if (source >= 0 && destination >= 0) {
      edges.emplace_back(source, destination);
      ++first[destination + 1];
    }
  }
  for (int u = 0; u < n; ++u) first[u + 1] += first[u];
  std::vector<int> feeders(edges.size());
  {
    std::vector<int> next(first.begin(), first.end() - 1);
    for (const auto& edge : edges) feeders[next[edge.second]++] = edge.first;
  }

  std::vector<int> roots;
  for (int i = 0; i < n; ++i) {
    if (!feedsModel[i]) roots.push_back(i);
  }
  if (roots.empty()) {
    std::printf("[Error]: Could not find the root of the model tree.\n");
    return false;
  }

  // A model's level is the length of its longest chain of links down to a
  // root. Without a loop upstream of a root it is found in one sweep from the
  // roots upwards, taking each model once all the models it feeds (on its
  // way to a root) have their level.
  std::vector<bool> reachesRoot(models.size(), false);
  std::vector<int> pending(models.size(), 0);  // models fed, not yet levelled
  std::vector<int> ready;
  for (int root : roots) {
    reachesRoot[root] = true;
    ready.push_back(root);
  }
  for (size_t k = 0; k < ready.size(); ++k) {
    const int u = ready[k];
    for (int j = first[u]; j < first[u + 1]; ++j) {
      if (!reachesRoot[feeders[j]]) {
        reachesRoot[feeders[j]] = true;
        ready.push_back(feeders[j]);
      }
    }
  }
  const size_t reaching = ready.size();
  for (const auto& edge : edges) {
    if (reachesRoot[edge.second]) ++pending[edge.first];
  }
  ready.assign(roots.begin(), roots.end());
  for (int root : roots) level[root] = 0;
  for (size_t k = 0; k < ready.size(); ++k) {
    const int u = ready[k];
    for (int j = first[u]; j < first[u + 1]; ++j) {
      const int s = feeders[j];
      level[s] = std::max(level[s], level[u] + 1);
      if (--pending[s] == 0) ready.push_back(s);
    }
  }
  if (ready.size() == reaching) return true;

  // A model left over lies on or above a loop. The passes below find the
  // loop and name two of its models. A pass at level L takes every model of
  // level L (as it stands when the pass reaches it) and puts each model that
  // feeds it at L + 1 or above; passes repeat while they move any model. In
  // an acyclic network no level reaches the number of models, so a model
  // raised from a pass at that level is caught in a loop.
  level.assign(models.size(), -1);
  for (int root : roots) {
    level[root] = 0;
    bool moved = true;
    for (int L = 0; moved; ++L) {
      moved = false;
      for (int u = 0; u < n; ++u) {
        if (level[u] != L) continue;
        for (int j = first[u]; j < first[u + 1]; ++j) {
          const int s = feeders[j];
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
