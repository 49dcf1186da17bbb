#include "layout/kOSModelLayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "data/kOSDataTable.h"
#include "data/kOSFilter.h"
#include "data/kOSSeriesInterface.h"
#include "engine/kOSModelFactory.h"
#include "engine/kOSSolver.h"
#include "evaluation/kOSEvaluator.h"
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSEvaluatorMethod.h"
#include "evaluation/kOSOscillatingErrorEvaluation.h"
#include "kernel/kOSInitialValues.h"
#include "kernel/kOSModel.h"
#include "kernel/kOSOutputFile.h"
#include "kernel/kOSParameterManager.h"
#include "numerics/kOSRandomBetaGenerator.h"
#include "numerics/kOSRandomExpGenerator.h"
#include "numerics/kOSRandomGammaGenerator.h"
#include "numerics/kOSRandomGenerator.h"
#include "numerics/kOSRandomLogNormalGenerator.h"
#include "numerics/kOSRandomNormalGenerator.h"
#include "numerics/kOSRandomSEPGenerator.h"
#include "numerics/kOSRandomUniformGenerator.h"
#include "numerics/kOSRandomtGenerator.h"

namespace {

// The folder of the working directory whose plug-ins provide the model types.
const char kPluginFolder[] = "models";

// Every section lives among the children of the document's first node named
// layout; a second layout element is never looked at.
TiXmlHandle layoutSection(TiXmlHandle document) { return document.FirstChild("layout"); }

// The attribute's text, or null when the element lacks it. A present but
// empty attribute counts as given.
const std::string* stringAttribute(TiXmlElement* element, const char* name) {
  return element->Attribute(std::string(name));
}

// The attribute read as a number by the XML library: true only when its text
// begins with one (so "2.5kg" reads as 2.5 and "abc" counts as missing).
bool doubleAttribute(TiXmlElement* element, const char* name, double* value) {
  return element->QueryDoubleAttribute(name, value) == TIXML_SUCCESS;
}

// The XML library parses (and later frees) nested elements recursively, so a
// file nested deep enough overflows the stack; such a file is refused before
// the library sees it. No layout comes near this depth.
const int kMaxElementDepth = 10000;

// The deepest nesting of elements in the text, counted from its tags alone:
// comments, CDATA sections, declarations and quoted attribute values are
// skipped. Anything the XML library would not take as an element only makes
// the count larger, never smaller.
int elementDepth(const std::string& text) {
  const size_t n = text.size();
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string::npos) {
    const char* skipTo = nullptr;
    if (text.compare(i, 4, "<!--") == 0) {
      skipTo = "-->";
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipTo = "]]>";
    } else if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!')) {
      skipTo = ">";
    } else if (i + 1 < n && text[i + 1] == '/') {
      --depth;
      skipTo = ">";
    }
    if (skipTo != nullptr) {
      i = text.find(skipTo, i + 1);
      if (i == std::string::npos) break;
      ++i;
      continue;
    }
    // A start tag: its end is the first '>' outside quotes.
    size_t j = i + 1;
    char quote = 0;
    for (; j < n; ++j) {
      char c = text[j];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= n || text[j - 1] != '/') {
      ++depth;
      if (depth > deepest) deepest = depth;
    }
    i = j;
  }
  return deepest;
}

// Whether the file's elements are nested deeper than the library can take.
// A file that cannot be read here is left to the library to report, and so
// is anything but a regular file: a device such as /dev/zero never ends.
bool nestedTooDeeply(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  return elementDepth(text.str()) > kMaxElementDepth;
}

// An element's text; empty when its first child is no text node.
std::string elementText(TiXmlElement* element) {
  const char* text = element->GetText();
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

// ===========================================================================
// Construction, state and release
// ===========================================================================

kOSModelLayout::kOSModelLayout(std::string path)
    : solver(nullptr),
      parameterManager(nullptr),
      evaluatorObject(nullptr),
      dataTableObject(nullptr),
      initialValues(nullptr),
      modelFactory(nullptr),
      seriesInterface(nullptr) {
  // The plug-ins come first, so their messages precede everything about the
  // layout file.
  modelFactory = new kOSModelFactory(kPluginFolder);

  // The document is local: nothing keeps the tree once the sections are read.
  TiXmlDocument document(path);
  bool loaded = false;
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    // The library would open a directory and try to read it as one file of
    // absurd length; report it as the file that cannot be opened that it is.
    document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr,
                      TIXML_ENCODING_UNKNOWN);
  } else if (nestedTooDeeply(path)) {
    printf("[Error]: Failed to load XML model description file.\n");
    printf("%s: elements are nested more than %d levels deep.\n", path.c_str(), kMaxElementDepth);
    return;
  } else {
    loaded = document.LoadFile();
  }
  if (!loaded) {
    printf("[Error]: Failed to load XML model description file.\n");
    if (document.Error()) {
      printf("%s:%d (%d) error code %d:\t%s\n", path.c_str(), document.ErrorRow(),
             document.ErrorCol(), document.ErrorId(), document.ErrorDesc());
    }
    return;
  }
  layoutFile = path;

  TiXmlHandle handle(&document);
  if (!checkLayoutVersion(handle)) {
    printError("[version] of <layout> not supported (should be above 0.2).", nullptr, 1);
    return;
  }

  // From here on every error notes what the file loses (printError).
  reading = true;
  loadModels(handle);
  loadData(handle);
  loadDistributions(handle);
  loadParameters(handle);
  loadConnections(handle);
  loadInitVals(handle);
  loadComparisonLinks(handle);
  loadFilters(handle);
  loadScripts(handle);

  // The solver is kept even when it is not valid; validity() then stays 0.
  solver = new kOSSolver(inputLinks, outputLinks);
  if (!solver->valid()) {
    printf("[Error]: Could not create solver.\n");
  }
  // Models that the solver left outside the network (reported by it) would
  // never be stepped: their columns would stay 0, and the layout is not the
  // one written.
  modelsOutsideNetwork = solver->modelsOutsideNetwork().size();
  configureSolver(handle);

  createEvaluator();
  configureOptimizer(handle);
  reading = false;
}

void kOSModelLayout::createEvaluator() {
  if (dataTableObject == nullptr || solver == nullptr || !solver->valid() ||
      parameterManager == nullptr || initialValues == nullptr || comparisonLinks.empty()) {
    return;
  }
  evaluatorObject = new kOSEvaluator();
  evaluatorObject->setDataTable(dataTableObject);
  evaluatorObject->setSolver(solver);
  evaluatorObject->setParameters(parameterManager);
  evaluatorObject->setInitialValues(initialValues);
  // The links go before the error models, which are handed their links and a
  // weight of 1.0 as they are installed; the weights given next replace those.
  evaluatorObject->setComparisonLinks(comparisonLinks);
  evaluatorObject->setEvaluatorMethods(evaluatorMethods);
  evaluatorObject->setEvaluatorWeights(evaluatorWeights);
  evaluatorObject->setFilters(filters);
  evaluatorObject->setPreScripts(preScripts);
  evaluatorObject->setPostScripts(postScripts);
}

kOSModelLayout::~kOSModelLayout() {
  // Once the evaluator exists it owns the error models; the layout's list
  // then only mirrors its pointers.
  bool evaluatorOwnsMethods = evaluatorObject != nullptr;
  delete evaluatorObject;
  evaluatorObject = nullptr;
  delete seriesInterface;
  seriesInterface = nullptr;
  delete dataTableObject;
  dataTableObject = nullptr;
  delete solver;
  solver = nullptr;
  // The store lets go of the models bound to it, so it goes before them.
  delete parameterManager;
  parameterManager = nullptr;
  // A model's code lives in its plug-in: it must be destroyed by the factory,
  // and before the factory closes the libraries.
  if (modelFactory != nullptr) {
    for (kOSModel* model : models) {
      if (model != nullptr) {
        modelFactory->deleteModel(model);
      }
    }
    models.clear();
    delete modelFactory;
    modelFactory = nullptr;
  }
  // The store's priors pointed into the distributions; it is gone already.
  for (auto& entry : distributions) {
    delete entry.second;
  }
  distributions.clear();
  for (kOSFilter* filter : filters) {
    delete filter;
  }
  filters.clear();
  delete initialValues;
  initialValues = nullptr;
  if (!evaluatorOwnsMethods) {
    for (kOSEvaluatorMethod* method : evaluatorMethods) {
      delete method;
    }
  }
  evaluatorMethods.clear();
}

void kOSModelLayout::printError(std::string message, TiXmlElement* element, int level) {
  std::string location;
  if (element != nullptr) {
    location = " " + layoutFile + ":" + std::to_string(element->Row());
  }
  printf("[%s]:%s %s\n", level > 0 ? "Error" : "Warning", location.c_str(), message.c_str());
  markNotLoaded(element, level);
}

void kOSModelLayout::markNotLoaded(const TiXmlElement* element, int level) {
  // Messages of commands, after the file was read, change nothing of it.
  if (!reading) {
    return;
  }
  if (level == kError) {
    elementsNotLoaded.insert(element);
  } else if (level == kEvaluationError) {
    evaluationNotLoaded.insert(element);
  }
}

void kOSModelLayout::printNotLoaded() {
  const size_t lost =
      elementsNotLoaded.size() + modelsOutsideNetwork + evaluationNotLoaded.size();
  if (lost == 0) {
    return;
  }
  const char* elements = lost == 1 ? "element" : "elements";
  const char* were = lost == 1 ? "was" : "were";
  // A layout that lost only part of its evaluation runs, unless something
  // else (no data, no solver) keeps it from running all the same.
  if (validity() < 1) {
    printf("[Error]: %zu %s of the layout %s not loaded; it is not run.\n", lost, elements, were);
  } else {
    printf("[Error]: %zu %s of the evaluation %s not loaded; the layout runs but is not "
           "evaluated.\n",
           lost, elements, were);
  }
  if (!modelTypeNotFound) {
    return;
  }
  // The commonest cause: a start from a folder without the plug-ins.
  std::error_code failure;
  const std::filesystem::path folder = std::filesystem::absolute(kPluginFolder, failure);
  std::string found;
  if (!std::filesystem::is_directory(folder, failure)) {
    found = "there is no such folder";
  } else if (modelFactory == nullptr || modelFactory->modelTypes().empty()) {
    found = "no model type was found there";
  } else {
    found = "the types found there are";
    const char* separator = " ";
    for (const std::string& type : modelFactory->modelTypes()) {
      found += separator + type;
      separator = ", ";
    }
  }
  printf("[Error]: Model types come from the plug-ins in \"%s\"; %s.\n", folder.c_str(),
         found.c_str());
}

bool kOSModelLayout::checkLayoutVersion(TiXmlHandle document) {
  TiXmlElement* root = layoutSection(document).ToElement();
  if (root == nullptr) {
    return false;
  }
  double version = 0.0;
  if (!doubleAttribute(root, "version", &version)) {
    return false;
  }
  return version >= 0.2;
}

int kOSModelLayout::validity() {
  if (!elementsNotLoaded.empty() || modelsOutsideNetwork > 0 || dataTableObject == nullptr ||
      solver == nullptr || !solver->valid() || parameterManager == nullptr ||
      initialValues == nullptr || dataTableObject->timePort() == nullptr ||
      dataTableObject->numRows() < 1) {
    return 0;
  }
  if (evaluatorObject == nullptr || comparisonLinks.empty() || !evaluationNotLoaded.empty()) {
    return 1;
  }
  return 2;
}

bool kOSModelLayout::verify() {
  printf("Diagnosing models...\n");
  for (kOSModel* model : models) {
    if (model != nullptr && !model->verify()) {
      printf("Verification failed.\n");
      return false;
    }
  }
  printf("Passed\n");
  return true;
}

kOSRandomGenerator* kOSModelLayout::distributionForName(std::string name) {
  auto found = distributions.find(name);
  return found != distributions.end() ? found->second : nullptr;
}

kOSRandomGenerator* kOSModelLayout::priorForInputs(const std::string& name) {
  kOSRandomGenerator* prior = distributionForName(name);
  if (prior == nullptr) {
    printf("[Warning]: No distribution is named \"%s\": the inputs are adjusted without a prior.\n",
           name.c_str());
  }
  return prior;
}

void kOSModelLayout::beginCommand() {
  if (dataTableObject != nullptr) dataTableObject->clearReloadWarnings();
}

bool kOSModelLayout::switchIsOn(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower == "1" || lower == "true";
}

// ===========================================================================
// Model and initial-value sections
// ===========================================================================

void kOSModelLayout::loadModels(TiXmlHandle document) {
  for (TiXmlElement* element = layoutSection(document).FirstChildElement("model").ToElement();
       element != nullptr; element = element->NextSiblingElement("model")) {
    std::string type;
    std::string id;
    std::vector<std::string> attributes;
    // Ordered by name: the parameters are applied in byte order of their
    // names whatever their order in the file, and a repeated name keeps the
    // later value.
    std::map<std::string, double> parameters;
    bool usable = true;

    const std::string* typeText = stringAttribute(element, "type");
    if (typeText == nullptr) {
      printError("<model> does not have a [type] attribute.", element, 1);
      usable = false;
    } else {
      type = *typeText;
    }

    const std::string* idText = stringAttribute(element, "id");
    if (idText == nullptr) {
      printError("<model> does not have an [id] attribute.\n", element, 0);
    } else {
      id = *idText;
    }

    for (TiXmlElement* child = element->FirstChildElement("attribute"); child != nullptr;
         child = child->NextSiblingElement("attribute")) {
      attributes.push_back(elementText(child));
    }

    for (TiXmlElement* child = element->FirstChildElement("parameter"); child != nullptr;
         child = child->NextSiblingElement("parameter")) {
      const std::string* name = stringAttribute(child, "name");
      double value = 0.0;
      if (name != nullptr && doubleAttribute(child, "value", &value)) {
        parameters[*name] = value;
      }
    }

    if (!usable) {
      printError("Invalid <model> node.", element, 1);
      continue;
    }

    // An unknown type is reported by the factory itself.
    kOSModel* model = modelFactory != nullptr ? modelFactory->newModelOfType(type) : nullptr;
    if (model == nullptr) {
      modelTypeNotFound = true;
      markNotLoaded(element, kError);
      continue;
    }

    // Connections and saved model states find a model by its id, so an id
    // that cannot name it, or names an earlier model, is worth a warning.
    if (idText != nullptr && id.empty()) {
      printError("<model> has an empty [id] attribute.", element, 0);
    } else if (!id.empty()) {
      for (kOSModel* earlier : models) {
        if (earlier->modelId() == id) {
          printError("This [id] has been already used for another <model>.", element, 0);
          break;
        }
      }
    }

    model->setModelId(id);
    model->setModelFlags(attributes);
    for (const auto& parameter : parameters) {
      model->setValueForParam(parameter.second, parameter.first);
    }
    models.push_back(model);
  }
}

namespace {

// Whether a model of the list declares the state variable; only the models
// with the id count when id is not empty.
bool declaresStateVariable(const std::vector<kOSModel*>& models, const std::string& variable,
                           const std::string& id) {
  for (kOSModel* model : models) {
    if (!id.empty() && model->modelId() != id) {
      continue;
    }
    for (int i = 0; i < model->numStateVariables(); ++i) {
      if (model->stateVariableName(i) == variable) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void kOSModelLayout::loadInitVals(TiXmlHandle document) {
  initialValues = new kOSInitialValues();

  for (TiXmlElement* element = layoutSection(document)
                                   .FirstChildElement("initials")
                                   .FirstChildElement("initial")
                                   .ToElement();
       element != nullptr; element = element->NextSiblingElement("initial")) {
    bool usable = true;
    const std::string* variable = stringAttribute(element, "variable");
    if (variable == nullptr) {
      printError("<initial> does not have a [variable] attribute.", element, 1);
      usable = false;
    }
    double value = 0.0;
    if (!doubleAttribute(element, "value", &value)) {
      printError("<initial> does not have a [value] attribute.", element, 1);
      usable = false;
    }
    if (!usable) {
      continue;
    }

    const std::string* model = stringAttribute(element, "model");
    const std::string id = model != nullptr ? *model : std::string();
    if (!id.empty()) {
      initialValues->setValueForVariable(value, *variable, id);
    } else {
      initialValues->setDefaultValueForVariable(value, *variable);
    }
    // A misspelt variable or model id would leave the state at 0 unseen.
    if (!declaresStateVariable(models, *variable, id)) {
      printError("The [variable] of <initial> names no state variable of its models; ignored.",
                 element, 0);
    }
  }

  // A parameter of the store can supply an initial value; without a
  // parameters section there is none to consult.
  initialValues->setParameterManager(parameterManager);
}

// ===========================================================================
// Data section
// ===========================================================================

namespace {

// The first row whose time lies before the time of the row before it, or 0
// when time never goes back; a NaN time is no step back.
size_t firstStepBack(const std::vector<double>& times) {
  for (size_t row = 1; row < times.size(); ++row) {
    if (times[row] < times[row - 1]) {
      return row;
    }
  }
  return 0;
}

}  // namespace

void kOSModelLayout::loadData(TiXmlHandle document) {
  TiXmlElement* data = layoutSection(document).FirstChildElement("data").ToElement();
  if (data == nullptr) {
    return;
  }

  const std::string* source = stringAttribute(data, "src");
  if (source == nullptr) {
    printError("<data> must have an [src] attribute.", data, 1);
  } else {
    dataFile = *source;
    // Written with a decimal comma, a value would read as its whole part:
    // the table warns of text after a number.
    dataTableObject = new kOSDataTable(*source, true);
    if (dataTableObject->numRows() < 1) {
      printError("Data table could not be initialized from file \"" + *source + "\"", data, 1);
      delete dataTableObject;
      dataTableObject = nullptr;
    }

    // Series links are made only once every column exists, inputs before
    // outputs, each kind in byte order of the column name.
    std::map<std::string, std::string> inputSeries;
    std::map<std::string, std::string> outputSeries;

    if (dataTableObject != nullptr) {
      for (TiXmlElement* column = data->FirstChildElement("column"); column != nullptr;
           column = column->NextSiblingElement("column")) {
        std::string name = elementText(column);
        dataTableObject->addColumn(name, true);

        const std::string* exported = stringAttribute(column, "export");
        if (exported != nullptr && switchIsOn(*exported)) {
          exportedColumns.push_back(name);
        }
        const std::string* inputFile = stringAttribute(column, "srcseries");
        if (inputFile != nullptr) {
          inputSeries[name] = *inputFile;
        }
        const std::string* outputFile = stringAttribute(column, "destseries");
        if (outputFile != nullptr) {
          if (inputFile != nullptr) {
            printError(
                "<column> must have either an [srcseries] or a [destseries] attribute, but not "
                "both.",
                data, 1);
          } else {
            outputSeries[name] = *outputFile;
          }
        }
      }

      // An unknown or empty time column name falls back to the first column.
      // A name that misses (a typo) would shift every result, so it is told.
      const std::string* timeColumn = stringAttribute(data, "timecol");
      bool firstColumn = timeColumn == nullptr || timeColumn->empty();
      if (!firstColumn) {
        dataTableObject->setTField(*timeColumn);
        firstColumn = dataTableObject->timePort() == nullptr;
        if (firstColumn) {
          printError("The [timecol] of <data> names no column; the first column is used as time.",
                     data, 0);
        }
      }
      if (firstColumn) {
        dataTableObject->setTField(0);
      }
      // A step whose end lies before its start simulates nothing, so every
      // later row would show the values of a shifted time. Said once.
      // (A table of rows without columns has no time column to look at.)
      const std::vector<double>* times =
          dataTableObject->timePort() != nullptr
              ? dataTableObject->vectorForColumn(dataTableObject->timeColumn())
              : nullptr;
      const size_t back = times != nullptr ? firstStepBack(*times) : 0;
      if (back > 0) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Time goes back at row %d of the data (%g after %g); that step is not "
                      "simulated.",
                      static_cast<int>(back), (*times)[back], (*times)[back - 1]);
        printError(message, data, 0);
      }
    }

    // A link refused (its file cannot be opened) has said why.
    seriesInterface = new kOSSeriesInterface(dataTableObject);
    for (const auto& link : inputSeries) {
      if (!seriesInterface->addSeriesLink(link.first, link.second, false)) {
        markNotLoaded(data, kError);
      }
    }
    for (const auto& link : outputSeries) {
      if (!seriesInterface->addSeriesLink(link.first, link.second, true)) {
        markNotLoaded(data, kError);
      }
    }
  }

  if (data->NextSiblingElement("data") != nullptr) {
    printError("Only the first <data> tag is processed.", data, 0);
  }
}

// ===========================================================================
// Distribution and parameter sections
// ===========================================================================

namespace {

// A new distribution of the type word with the values it starts from before
// the element's settings are applied; null for a word that names no type.
// Type words compare exactly, letter case included.
kOSRandomGenerator* newDistributionOfType(const std::string& type) {
  if (type == "normal") return new kOSRandomNormalGenerator(0.0, 1.0, 0);
  if (type == "lognormal") return new kOSRandomLogNormalGenerator(1.0, 1.0, 0);
  if (type == "t") return new kOSRandomtGenerator(0, 1);
  if (type == "uniform") return new kOSRandomUniformGenerator(0.0, 1.0, 0);
  if (type == "exponential") return new kOSRandomExpGenerator(1.0, 0);
  if (type == "beta") return new kOSRandomBetaGenerator(1.0, 1.0, 0);
  if (type == "sep") return new kOSRandomSEPGenerator(0.0, 1.0, 0);
  if (type == "gamma") return new kOSRandomGammaGenerator(1.0, 1.0, 0);
  return nullptr;
}

// Whether the distribution's settings leave its log density undefined
// everywhere, so that a prior made of it fails every evaluation. A missing
// setting counts as 0, so a normal without stdev or a uniform without max
// lands here.
bool logDensityUndefined(const std::string& type, kOSRandomGenerator* distribution) {
  if (type == "normal") {
    return static_cast<kOSRandomNormalGenerator*>(distribution)->stdev() == 0.0;
  }
  if (type == "lognormal") {
    auto* logNormal = static_cast<kOSRandomLogNormalGenerator*>(distribution);
    return logNormal->mean() <= 0.0 || logNormal->stdev() == 0.0;
  }
  if (type == "uniform") {
    auto* uniform = static_cast<kOSRandomUniformGenerator*>(distribution);
    return uniform->max() <= uniform->min();
  }
  if (type == "beta") {
    auto* beta = static_cast<kOSRandomBetaGenerator*>(distribution);
    return beta->alpha() <= 0.0 || beta->beta() <= 0.0;
  }
  if (type == "sep") {
    return static_cast<kOSRandomSEPGenerator*>(distribution)->beta() <= -1.0;
  }
  return false;
}

}  // namespace

void kOSModelLayout::loadDistributions(TiXmlHandle document) {
  for (auto& entry : distributions) {
    delete entry.second;
  }
  distributions.clear();

  for (TiXmlElement* element =
           layoutSection(document).FirstChildElement("distribution").ToElement();
       element != nullptr; element = element->NextSiblingElement("distribution")) {
    std::string name;
    std::string type;

    // A distribution without a name is still made as written, under the
    // empty name; no parameter can take it as its prior.
    const std::string* nameText = stringAttribute(element, "name");
    if (nameText == nullptr) {
      printError("<distribution> should have a [name] attribute.", element, kErrorAsWritten);
    } else {
      name = *nameText;
    }
    if (distributions.count(name) != 0) {
      printError("This [name] has been already used for another <distribution>.", element, 1);
    }

    const std::string* typeText = stringAttribute(element, "type");
    if (typeText == nullptr) {
      printError("<distribution> should have a [type] attribute.", element, 1);
    } else {
      type = *typeText;
    }

    kOSRandomGenerator* distribution = newDistributionOfType(type);
    if (distribution == nullptr) {
      printError("Unknown [type] specified for <distribution>.", element, 1);
      printError("<distribution> ignored due to errors.", element, 1);
      continue;
    }

    // Every other attribute is a setting, handed over under its own name;
    // settings the type does not read are harmless.
    std::map<std::string, double> settings;
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      const std::string attributeName = attribute->Name();
      if (attributeName == "name" || attributeName == "type") {
        continue;
      }
      double value = 0.0;
      if (attribute->QueryDoubleValue(&value) == TIXML_SUCCESS) {
        settings[attributeName] = value;
      } else {
        printError("<distribution> should only have number attributes besides [name] and [type]",
                   element, 1);
        printf("\t The value for [%s] is not a valid number.\n", attributeName.c_str());
      }
    }
    distribution->initialize(settings);
    if (logDensityUndefined(type, distribution)) {
      printError("The settings of this <distribution> leave its log density undefined.", element,
                 0);
    }

    // A repeated name replaces the earlier distribution, which nothing refers
    // to yet: parameters link their priors only after every distribution.
    auto existing = distributions.find(name);
    if (existing != distributions.end()) {
      delete existing->second;
      existing->second = distribution;
    } else {
      distributions[name] = distribution;
    }
  }
}

void kOSModelLayout::loadParameters(TiXmlHandle document) {
  TiXmlElement* section = layoutSection(document).FirstChildElement("parameters").ToElement();
  if (section == nullptr) {
    return;
  }
  parameterManager = new kOSParameterManager();

  const std::string* source = stringAttribute(section, "src");
  if (source != nullptr) {
    parameterFile = *source;
    if (!source->empty()) {
      // An unreadable file reports itself and leaves the store empty.
      if (!parameterManager->initFromFile(*source)) {
        markNotLoaded(section, kError);
      }
    } else {
      printError("Empty [src] attribute specified in <parameters>.", section, 1);
    }
    if (section->FirstChild() != nullptr) {
      printError(
          "Explicit <parameter> declarations are skipped if an [src] attribute is present in "
          "<parameters>.",
          section, 0);
    }
  } else {
    for (TiXmlElement* element = section->FirstChildElement("parameter"); element != nullptr;
         element = element->NextSiblingElement("parameter")) {
      const std::string* nameText = stringAttribute(element, "name");
      const std::string* domainText = stringAttribute(element, "domain");
      const std::string* priorText = stringAttribute(element, "distribution");
      const std::string name = nameText != nullptr ? *nameText : std::string();
      const std::string domain = domainText != nullptr ? *domainText : std::string();
      const std::string prior = priorText != nullptr ? *priorText : std::string();
      // The value is read also for a declaration without name: its limits
      // are checked against it all the same.
      double value = 0.0;
      const bool valueGiven = doubleAttribute(element, "value", &value);
      const bool valid = nameText != nullptr && valueGiven;
      if (!valueGiven) {
        // The value a declaration without a number is checked against its
        // limits with.
        value = 0.0;
      }

      if (valid) {
        parameterManager->initParam(name, domain, value);
        if (!prior.empty()) {
          auto distribution = distributions.find(prior);
          if (distribution != distributions.end()) {
            parameterManager->linkDistributionToParam(distribution->second, name, domain);
          } else {
            printError("Unknown [distribution] name.", element, 1);
          }
        }
      } else {
        printError("Invalid explicit <parameter> declaration.", element, 1);
      }

      // Limits are checked for every declaration, valid or not.
      kOSLimits limits{0.0, 0.0};
      const bool hasMin = doubleAttribute(element, "min", &limits.min);
      const bool hasMax = doubleAttribute(element, "max", &limits.max);
      if (hasMin && hasMax) {
        // Limits that hold the value are ordered too.
        if (limits.contains(value)) {
          parameterManager->setLimitsForParam(limits, name, domain);
        } else {
          // A value that is not a number lies inside no limits. A value
          // outside them is told, but the layout runs and scores as written:
          // limits bind no value. (They are not stored, so CAL's swarm
          // searches its default range for the parameter.)
          if (!limits.contains(value)) {
            printError("The [value] of <parameter> is outside the limits.", element,
                       kErrorAsWritten);
          }
          if (limits.min > limits.max) {
            printError("[min] should be less or equal to [max] in <parameter>.", element, 1);
          }
        }
      } else if (hasMin || hasMax) {
        printError("<parameter> limits should contain both [min] and [max].", element, 1);
      }
    }
  }

  // Every model takes its parameters from the store from now on, also from an
  // empty one.
  for (kOSModel* model : models) {
    model->bind(parameterManager);
  }
}

// ===========================================================================
// Connection section
// ===========================================================================

namespace {

// The model of layout order whose id is id, or null. Ids are not unique: the
// first model with the id wins.
kOSModel* firstModelWithId(const std::vector<kOSModel*>& models, const std::string& id) {
  for (kOSModel* model : models) {
    if (model->modelId() == id) {
      return model;
    }
  }
  return nullptr;
}

}  // namespace

void kOSModelLayout::loadConnections(TiXmlHandle document) {
  for (TiXmlElement* element = layoutSection(document).FirstChildElement("connection").ToElement();
       element != nullptr; element = element->NextSiblingElement("connection")) {
    // The attributes and which endpoint forms they complete. destport serves
    // both the single-model and the model-type destination.
    const std::string* sourceData = stringAttribute(element, "sourcedata");
    const std::string* destinationData = stringAttribute(element, "destdata");
    const std::string* sourceId = stringAttribute(element, "sourceobj");
    const std::string* sourcePortName =
        sourceId != nullptr ? stringAttribute(element, "sourceport") : nullptr;
    const std::string* destinationId = stringAttribute(element, "destobj");
    const std::string* destinationType = stringAttribute(element, "desttype");
    const std::string* destinationPortName =
        destinationId != nullptr || destinationType != nullptr
            ? stringAttribute(element, "destport")
            : nullptr;
    const bool fromData = sourceData != nullptr;
    const bool toData = destinationData != nullptr;
    const bool fromModel = sourceId != nullptr && sourcePortName != nullptr;
    const bool toModel = destinationId != nullptr && destinationPortName != nullptr;
    const bool toType = destinationType != nullptr && destinationPortName != nullptr;

    double proportion = 1.0;
    bool proportionGiven = doubleAttribute(element, "proportion", &proportion);
    const std::string* keyText = stringAttribute(element, "proportionkey");
    bool keyGiven = keyText != nullptr;
    const std::string key = keyGiven ? *keyText : std::string();

    // Exactly one source form and one destination form.
    if (fromModel && fromData) {
      printError(
          "<connection> should have either [sourcedata] or [sourceobj]+[sourceport] attributes, "
          "but never both.",
          element, 1);
      continue;
    }
    if (static_cast<int>(toData) + static_cast<int>(toModel) + static_cast<int>(toType) > 1) {
      printError(
          "<connection> should have either [destdata] or [destobj]+[destport] or "
          "[desttype]+[destport] attributes, but only one.",
          element, 1);
      continue;
    }
    if (!fromModel && !fromData) {
      printError("<connection> should have [sourcedata] or [sourceobj]+[sourceport] attributes.",
                 element, 1);
      continue;
    }
    if (!toData && !toModel && !toType) {
      printError(
          "<connection> should have [destdata] or [destobj]+[destport] or [desttype]+[destport] "
          "attributes.",
          element, 1);
      continue;
    }

    // Resolve the endpoints. An unknown column is silent here: the kind's
    // error below reports the connection.
    double* sourceColumn = nullptr;
    double* destinationColumn = nullptr;
    kOSModel* sourceModel = nullptr;
    kOSModel* destinationModel = nullptr;
    std::vector<kOSModel*> destinationModels;
    if (fromData && dataTableObject != nullptr) {
      sourceColumn = dataTableObject->portForColumn(*sourceData);
    }
    if (toData && dataTableObject != nullptr) {
      destinationColumn = dataTableObject->portForColumn(*destinationData);
    }
    if (fromModel) {
      sourceModel = firstModelWithId(models, *sourceId);
      if (sourceModel == nullptr) {
        printError("<connection> refers to an invalid [sourceobj].", element, 1);
      } else if (sourceModel->routlet(*sourcePortName) == nullptr) {
        printError("<connection> refers to an invalid [sourceport].", element, 1);
        sourceModel = nullptr;
      }
    }
    if (toModel) {
      destinationModel = firstModelWithId(models, *destinationId);
      if (destinationModel == nullptr) {
        printError("<connection> points to an invalid [destobj].", element, 1);
      } else if (destinationModel->rwoutlet(*destinationPortName) == nullptr) {
        printError("<connection> points to an invalid [destport].", element, 1);
        destinationModel = nullptr;
      }
    }
    if (toType) {
      bool portMissing = false;
      for (kOSModel* model : models) {
        if (model->modelType() != *destinationType) {
          continue;
        }
        if (model->rwoutlet(*destinationPortName) != nullptr) {
          destinationModels.push_back(model);
        } else {
          portMissing = true;
        }
      }
      if (portMissing) {
        printError("<connection> points to an invalid [destport] in models of [desttype].",
                   element, 1);
      }
    }

    // The proportion: fixed, keyed (between two models only) or neither.
    if (proportionGiven && keyGiven) {
      printError("<connection> has both [proportion] and [proportionkey], both omitted.", element,
                 1);
      proportionGiven = false;
      keyGiven = false;
    }
    if (keyGiven && (fromData || toData)) {
      printError("[proportionkey] cannot be used in a <connection> attached to data, omitted.",
                 element, 1);
      keyGiven = false;
    }
    // The number reader takes "nan" and "inf" (and overflows to infinity): a
    // link of such a proportion fills its destination with NaN, which every
    // error model passes over as a missing value, so the run would score as
    // a perfect fit.
    if (proportionGiven && !std::isfinite(proportion)) {
      printError("[proportion] of <connection> is not a finite number, omitted.", element, 1);
      proportionGiven = false;
    }
    if (proportionGiven && proportion == 0.0) {
      printError("[proportion] is 0.", element, 0);
    }
    if (proportionGiven && proportion < 0.0) {
      printError("<connection> has negative fixed [proportion].", element, 0);
    }
    if (keyGiven && key.empty()) {
      printError("[proportionkey] is empty, omitted.", element, 1);
      keyGiven = false;
    }

    // The kind, its validity and the list its links go to.
    std::string kind;
    bool valid = false;
    if (fromData && toData) {
      kind = "data->data";
      printError("<connection> simply copies data.", element, 0);
      valid = sourceColumn != nullptr && destinationColumn != nullptr;
    } else if (fromData && toModel) {
      kind = "data->model";
      valid = sourceColumn != nullptr && destinationModel != nullptr;
    } else if (fromModel && toData) {
      kind = "model->data";
      valid = sourceModel != nullptr && destinationColumn != nullptr;
    } else if (fromModel && toModel) {
      kind = "model->model";
      valid = sourceModel != nullptr && destinationModel != nullptr;
    } else if (fromData && toType) {
      kind = "data->model_type";
      valid = sourceColumn != nullptr && !destinationModels.empty();
    } else {
      kind = "model->model_type";
      valid = sourceModel != nullptr && !destinationModels.empty();
    }
    if (!valid) {
      printError("Invalid <connection> of type \"" + kind + "\".", element, 1);
      continue;
    }
    if (!toType) {
      destinationModels.assign(1, destinationModel);
    }
    std::vector<kOSLink>& target = toData ? outputLinks : inputLinks;

    // One link per destination, in layout order for a model type.
    bool keyReported = false;
    for (kOSModel* destination : destinationModels) {
      kOSLink link;
      if (fromData && toData) {
        link.establish(sourceColumn, destinationColumn);
      } else if (fromData) {
        link.establish(sourceColumn, destination, *destinationPortName);
      } else if (toData) {
        link.establish(sourceModel, *sourcePortName, destinationColumn);
      } else {
        link.establish(sourceModel, *sourcePortName, destination, *destinationPortName);
      }
      if (proportionGiven) {
        link.setFixedProportion(proportion);
      }
      if (keyGiven) {
        if (sourceModel->routlet(key) != nullptr && destination->routlet(key) != nullptr) {
          link.setKeyedProportion(key);
        } else if (!keyReported) {
          printError("Dependent proportion key of <connection> is not valid in a connected model.",
                     element, 1);
          keyReported = true;
        }
      }

      bool defined = false;
      for (const kOSLink& existing : target) {
        if (existing == link) {
          defined = true;
          break;
        }
      }
      if (defined) {
        printError("This <connection> has been already defined elsewhere.", element, 0);
      } else {
        target.push_back(link);
      }
    }
  }
}

// ===========================================================================
// Evaluation section
// ===========================================================================

namespace {

// The attribute read as an integer by the XML library: true only when its
// text begins with one (leading blanks and a sign allowed, so "3.7" reads as
// 3 and "x" counts as missing).
bool intAttribute(TiXmlElement* element, const char* name, int* value) {
  return element->QueryIntAttribute(name, value) == TIXML_SUCCESS;
}

// The text with the letters A to Z made small, byte by byte.
std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

void kOSModelLayout::loadComparisonLinks(TiXmlHandle document) {
  // A bad method or an evaluation without comparisons ends the whole section:
  // the comparisons accepted so far stay, nothing after is read. Every error
  // here leaves a comparison out, so the layout is not evaluated; it still
  // runs as written.
  for (TiXmlElement* element = layoutSection(document).FirstChildElement("evaluation").ToElement();
       element != nullptr; element = element->NextSiblingElement("evaluation")) {
    const std::string* methodText = stringAttribute(element, "method");
    if (methodText == nullptr) {
      printError("<evaluation> should have a [method] attribute.", element, kEvaluationError);
      return;
    }
    if (methodText->empty()) {
      printError("The [method] attribute of <evaluation> should not be empty.", element,
                 kEvaluationError);
      return;
    }
    const std::string method = *methodText;
    // The factory is the one list of method names: a trial model tests it.
    kOSEvaluatorMethod* trial = createEvalMethod(method);
    if (trial == nullptr) {
      printError("The [method] attribute of <evaluation> refers to an unknown error model.",
                 element, kEvaluationError);
      return;
    }
    delete trial;

    if (element->FirstChildElement("compare") == nullptr) {
      printError("<evaluation> should have at least one <compare> tag.", element, kEvaluationError);
      return;
    }

    for (TiXmlElement* compare = element->FirstChildElement("compare"); compare != nullptr;
         compare = compare->NextSiblingElement("compare")) {
      bool usable = true;
      std::string modelled;
      std::string measured;

      const std::string* modelledText = stringAttribute(compare, "modelled");
      if (modelledText == nullptr) {
        printError("<compare> should have a [modelled] attribute.", compare, kEvaluationError);
        usable = false;
      } else {
        modelled = *modelledText;
      }
      if (modelled.empty()) {
        printError("The [modelled] attribute of <compare> should not be empty.", compare,
                   kEvaluationError);
        usable = false;
      }

      const std::string* measuredText = stringAttribute(compare, "measured");
      if (measuredText == nullptr) {
        printError("<compare> should have a [measured] attribute.", compare, kEvaluationError);
        usable = false;
      } else {
        measured = *measuredText;
      }
      if (measured.empty()) {
        printError("The [measured] attribute of <compare> should not be empty.", compare,
                   kEvaluationError);
        usable = false;
      }

      // A weight that is no number counts as missing; one that is not
      // positive (NaN included) would turn the comparison off or reward
      // misfit, so the comparison is dropped.
      double weight = 1.0;
      if (doubleAttribute(compare, "weight", &weight) && !(weight > 0.0)) {
        printError("This <compare> is omitted due invalid or zero [weight] attribute.", compare, 0);
        usable = false;
      }
      if (!usable) {
        continue;
      }

      kOSComparisonLink link(dataTableObject, modelled, measured);
      if (!link.valid()) {
        printError("Invalid <compare> tag.", compare, kEvaluationError);
        continue;
      }
      bool known = false;
      for (const kOSComparisonLink& earlier : comparisonLinks) {
        if (earlier == link) {
          known = true;
          break;
        }
      }
      if (known) {
        printError("This <compare> tag has been already defined elsewhere.", compare, 0);
        continue;
      }

      // The name was tried above, so a model is always made.
      kOSEvaluatorMethod* errorModel = loadEvaluationMethod(compare, link, method);
      if (errorModel == nullptr) {
        continue;
      }
      evaluatorMethods.push_back(errorModel);
      evaluatorWeights.push_back(weight);
      comparisonLinks.push_back(link);
    }
  }
}

kOSEvaluatorMethod* kOSModelLayout::loadEvaluationMethod(TiXmlElement* compare,
                                                         kOSComparisonLink link,
                                                         std::string method) {
  if (compare == nullptr) {
    return nullptr;
  }
  kOSEvaluatorMethod* errorModel = createEvalMethod(method);
  if (errorModel == nullptr) {
    return nullptr;
  }
  errorModel->setComparisonLink(link);
  keepDebugTableOffInputs(errorModel);

  std::multimap<std::string, std::string> settings;
  TiXmlElement* settingsElement = compare->FirstChildElement("settings");
  if (settingsElement != nullptr) {
    storeNodeInMap(settingsElement, &settings, "", 0);
  }
  if (errorModel->wantsParams()) {
    // The store goes first: while the model takes its settings it asks the
    // store which of them parameters drive.
    errorModel->setParameterStorage(parameterManager);
    errorModel->setParams(settings);
  }
  return errorModel;
}

void kOSModelLayout::keepDebugTableOffInputs(kOSEvaluatorMethod* method) {
  // The oscillating error model rewrites its debug table at every
  // evaluation: never over a file this layout reads.
  auto* oscillator = dynamic_cast<kOSOscillatingErrorEvaluation*>(method);
  if (oscillator != nullptr && oscillator->writesDebugFile() &&
      refusesToOverwrite(kOSOscillatingErrorEvaluation::kDebugFile, true)) {
    oscillator->setWritesDebugFile(false);
  }
}

void kOSModelLayout::storeNodeInMap(TiXmlNode* node,
                                    std::multimap<std::string, std::string>* settings,
                                    std::string prefix, int level) {
  if (node == nullptr || settings == nullptr) {
    return;
  }
  // The top node (the settings element itself) contributes nothing.
  if (level > 0) {
    if (!prefix.empty()) {
      prefix += ":";
    }
    TiXmlElement* element = node->ToElement();
    if (element != nullptr) {
      prefix += element->ValueStr();

      // Only text that comes first counts; text after a child element does not.
      std::string text;
      TiXmlNode* first = element->FirstChild();
      if (first != nullptr && first->ToText() != nullptr) {
        text = first->ValueStr();
      }

      std::string attributes;
      for (TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
           attribute = attribute->Next()) {
        if (attribute->NameTStr().empty() || attribute->ValueStr().empty()) {
          continue;
        }
        if (!attributes.empty()) {
          attributes += ",";
        }
        attributes += attribute->NameTStr() + "=" + attribute->ValueStr();
      }
      if (!attributes.empty()) {
        settings->insert(std::make_pair(prefix, attributes));
        prefix += "(" + attributes + ")";
      }
      if (!text.empty()) {
        settings->insert(std::make_pair(prefix, text));
      }
    }
  }

  if (level <= 128) {
    for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
      storeNodeInMap(child, settings, prefix, level + 1);
    }
  } else {
    // The comparison's error model misses these settings.
    printError("XML hierarchy levels are limited to 128 in <settings> - child nodes of " +
                   node->ValueStr() + " skipped.\n",
               node->ToElement(), kEvaluationError);
  }
}

// ===========================================================================
// Filter and script sections
// ===========================================================================

void kOSModelLayout::loadFilters(TiXmlHandle document) {
  filters.clear();
  for (TiXmlElement* element = layoutSection(document)
                                   .FirstChildElement("filters")
                                   .FirstChildElement("filter")
                                   .ToElement();
       element != nullptr; element = element->NextSiblingElement("filter")) {
    // Every attribute is checked, so one element can report all five.
    bool complete = true;
    auto missing = [&](const char* name) {
      printError(std::string("<filter> does not have a [") + name + "] attribute.", element, 1);
      complete = false;
    };
    const std::string* source = stringAttribute(element, "sourcedata");
    if (source == nullptr) missing("sourcedata");
    const std::string* destination = stringAttribute(element, "destdata");
    if (destination == nullptr) missing("destdata");
    int length = 0;
    if (!intAttribute(element, "length", &length)) missing("length");
    int center = 0;
    if (!intAttribute(element, "center", &center)) missing("center");
    const std::string* function = stringAttribute(element, "function");
    if (function == nullptr) missing("function");
    if (!complete) {
      continue;
    }

    // Each setter reports its own refusal; the first refusal drops the filter.
    kOSFilter* filter = new kOSFilter();
    if (filter->setDataTable(dataTableObject) && filter->setSrcFieldName(*source) &&
        filter->setDestFieldName(*destination) && filter->setFunction(*function) &&
        filter->setWindowLength(length) && filter->setWindowCenter(center)) {
      filters.push_back(filter);
    } else {
      delete filter;
      markNotLoaded(element, kError);
    }
  }
}

void kOSModelLayout::loadScripts(TiXmlHandle document) {
  preScripts.clear();
  postScripts.clear();
  for (TiXmlElement* element = layoutSection(document).FirstChildElement("script").ToElement();
       element != nullptr; element = element->NextSiblingElement("script")) {
    bool failed = false;
    // The attribute's text; null, after the message, when it is missing.
    auto required = [&](const char* name, const char* message) {
      const std::string* text = stringAttribute(element, name);
      if (text == nullptr) {
        printError(message, element, 1);
        failed = true;
      }
      return text;
    };
    const std::string* command = required("command", "<script> must have a [command] attribute.");
    const std::string* phase = required("phase", "<script> must have a [phase] attribute.");
    const std::string* inputTable =
        required("inputtable", "<script> should have an [inputtable] attribute.");
    const std::string* outputTable =
        required("outputtable", "<script> should have an [outputtable] attribute.");
    const std::string* inputParameters =
        required("inputparams", "<script> should have an [inputparams] attribute.");
    // A script never runs with a default order.
    int order = 0;
    if (!intAttribute(element, "order", &order)) {
      printError("<script> should have an [order] attribute.", element, 1);
      failed = true;
    }
    const std::string* tabText = stringAttribute(element, "tabdelimitedparameters");
    const bool tabDelimited = tabText != nullptr && switchIsOn(*tabText);
    // The script's input files are written before every run: none may be a
    // file the layout reads. (Its output table is only read.)
    if (inputTable != nullptr && refusesToOverwrite(*inputTable, true)) failed = true;
    if (inputParameters != nullptr && refusesToOverwrite(*inputParameters, true)) failed = true;

    if (failed) {
      printError("<script> ignored due to errors.", element, 1);
      continue;
    }

    kOSScript script;
    script.setCommandString(*command);
    script.setExportTableName(*inputTable);
    script.setImportTableName(*outputTable);
    script.setExportParametersName(*inputParameters);
    // The order is a sort key taken as unsigned: a negative order sorts after
    // every non-negative one.
    script.setOrder(static_cast<unsigned int>(order));
    script.setDataTable(dataTableObject);
    script.setParameterManager(parameterManager);
    script.setExportTabDelimitedParameters(tabDelimited);
    // Any other phase drops the script without a message.
    const std::string phaseName = lowerCase(*phase);
    if (phaseName == "pre") {
      preScripts.push_back(script);
    } else if (phaseName == "post") {
      postScripts.push_back(script);
    }
  }
  std::sort(preScripts.begin(), preScripts.end());
  std::sort(postScripts.begin(), postScripts.end());
}

// ===========================================================================
// Solver and optimizer sections
// ===========================================================================

void kOSModelLayout::configureSolver(TiXmlHandle document) {
  if (solver == nullptr) {
    return;
  }
  // A value the solver refuses still counts as given: a later element
  // overriding it warns.
  bool accuracySeen = false;
  bool minStepSeen = false;
  for (TiXmlElement* element = layoutSection(document).FirstChildElement("solver").ToElement();
       element != nullptr; element = element->NextSiblingElement("solver")) {
    double value = 0.0;
    if (doubleAttribute(element, "accuracy", &value)) {
      if (accuracySeen) {
        printError("[accuracy] was already set for <solver>, now overriding.", element, 0);
      }
      solver->setAccuracy(value);
      accuracySeen = true;
    }
    if (doubleAttribute(element, "minsteplength", &value)) {
      if (minStepSeen) {
        printError("[minsteplength] was already set for <solver>, now overriding.", element, 0);
      }
      solver->setMinStepLength(value);
      minStepSeen = true;
    }
  }
}

void kOSModelLayout::configureOptimizer(TiXmlHandle document) {
  TiXmlElement* first = layoutSection(document).FirstChildElement("optimizer").ToElement();
  if (first == nullptr) {
    return;
  }
  // Without an evaluator the settings have nothing to act on: the layout
  // runs as written, as one without comparisons is meant to. When it has
  // none because its comparisons were lost, the count line of the losses
  // says that it is not evaluated; a line about the optimizer would read as
  // a second mistake.
  if (evaluatorObject == nullptr) {
    if (comparisonLinks.empty() && !evaluationNotLoaded.empty()) return;
    printError("There is no optimizer to configure.", first, kErrorAsWritten);
    return;
  }
  for (TiXmlElement* element = first; element != nullptr;
       element = element->NextSiblingElement("optimizer")) {
    TiXmlElement* swarm = element->FirstChildElement("particle-swarm");
    if (swarm != nullptr) {
      bool active = false;
      const std::string* activeText = stringAttribute(swarm, "active");
      if (activeText != nullptr) {
        active = switchIsOn(*activeText);
        evaluatorObject->setParticleSwarmActive(active);
      }
      int value = 0;
      if (intAttribute(swarm, "maxnumrounds", &value)) {
        evaluatorObject->setParticleSwarmMaxRounds(value);
      }
      if (intAttribute(swarm, "idlerounds", &value)) {
        evaluatorObject->setParticleSwarmIdleRounds(value);
      }
      // A swarm needs at least one particle; the size in force stays.
      if (intAttribute(swarm, "size", &value)) {
        if (value < 1) {
          printError("[size] of <particle-swarm> must be at least 1, ignored.", swarm, 0);
        } else {
          evaluatorObject->setParticleSwarmSize(value);
        }
      }
      if (active) {
        printf("[optimizer]: Particle Swarm optimization is active (size: %d, rounds: %d, "
               "idlelimit: %d)\n",
               evaluatorObject->particleSwarmSize, evaluatorObject->particleSwarmMaxRounds,
               evaluatorObject->particleSwarmIdleRounds);
      }
    }

    TiXmlElement* simplex = element->FirstChildElement("nelder-mead");
    if (simplex != nullptr) {
      bool active = true;
      const std::string* activeText = stringAttribute(simplex, "active");
      if (activeText != nullptr) {
        active = switchIsOn(*activeText);
        evaluatorObject->setNelderMeadActive(active);
      }
      int rounds = 0;
      if (intAttribute(simplex, "maxnumrounds", &rounds)) {
        evaluatorObject->setNelderMeadMaxRounds(rounds);
      }
      // The simplex stops when its spread falls below the tolerance: zero,
      // a negative value or NaN (which the number reader accepts) would never
      // let it converge; the tolerance in force stays.
      double tolerance = 0.0;
      if (doubleAttribute(simplex, "tolerance", &tolerance)) {
        if (!(tolerance > 0.0)) {
          printError("[tolerance] of <nelder-mead> must be positive, ignored.", simplex, 0);
        } else {
          evaluatorObject->setNelderMeadTolerance(tolerance);
        }
      }
      if (active) {
        printf("[optimizer]: Nelder-Mead Simplex optimization is active (max. rounds: %d, "
               "tolerance: %g)\n",
               evaluatorObject->nelderMeadMaxRounds, evaluatorObject->nelderMeadTolerance);
      }
    }
  }
}

// --- layout graph and model information ---------------------------------------

namespace {

// A node ID of the layout graph: a DOT quoted string, so that any model id or
// column name ("A-1", the keyword "node", the empty id) is one valid node.
std::string dotId(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Whether path names a regular file whose whole content is text. Anything
// else (no file, a device or pipe, which reading could block on or drain)
// counts as different.
bool regularFileHolds(const std::string& path, const std::string& text) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<unsigned long long>(info.st_size) != text.size()) {
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::string content(text.size(), '\0');
  if (!file.read(&content[0], static_cast<std::streamsize>(content.size()))) {
    return false;
  }
  // The file must end where the text ends (it may have grown meanwhile).
  return content == text && file.peek() == std::ifstream::traits_type::eof();
}

// One line of the model information: the label, then the names from..to-1
// separated by ", ".
void printNameList(const char* label, const std::vector<std::string>& names, size_t from,
                   size_t to) {
  printf("%s", label);
  for (size_t i = from; i < to; ++i) printf(i == from ? "%s" : ", %s", names[i].c_str());
  printf("\n");
}

}  // namespace

void kOSModelLayout::saveLayoutGraph(std::string file) {
  // A layout file called like the graph must not become the graph.
  if (refusesToOverwrite(file, true)) {
    return;
  }
  std::string text = "digraph layout {\n";

  for (const kOSLink& link : inputLinks) {
    if (link.dependsOn() == nullptr || link.subject() == nullptr) continue;
    text += "\t" + dotId(link.dependsOn()->modelId()) + " -> " +
            dotId(link.subject()->modelId()) + ";\n";
  }

  // A model output written into a compared column: the column and its
  // measured partner as diamonds, joined by a double-headed edge.
  for (const kOSLink& link : outputLinks) {
    kOSModel* source = link.dependsOn();
    if (source == nullptr) continue;
    const std::string id = source->modelId();
    const std::string column =
        dataTableObject != nullptr ? dataTableObject->columnForPort(link.destinationPort()) : "";
    const kOSComparisonLink* comparison = nullptr;
    for (const kOSComparisonLink& candidate : comparisonLinks) {
      if (candidate.appliesTo(link.destinationPort())) {
        comparison = &candidate;
        break;
      }
    }
    if (comparison == nullptr) continue;
    const std::string measured = comparison->measuredField();
    if (id.empty() || column.empty() || measured.empty()) continue;
    text += "\t" + dotId(column) + " [shape=diamond];\n";
    text += "\t" + dotId(measured) + " [shape=diamond];\n";
    text += "\t" + dotId(id) + " -> " + dotId(column) + ";\n";
    text += "\t" + dotId(column) + ":e -> " + dotId(measured) +
            ":w [dir=both color=\"red:blue\"];\n";
  }

  text += "}\n";
  // Every start writes the graph; most find it as they left it. Writing it
  // again would cost a temporary file, a flush to the disk and a rename each
  // time, paid by every program that runs the layout once per parameter set.
  if (regularFileHolds(file, text)) {
    return;
  }
  kOSOutputFile graph(file);
  if (!graph.open()) {
    printf("[Error]: Could not open DOT file (\"%s\") for writing.\n", file.c_str());
    return;
  }
  // A graph cut short (a full disk) is as useless as none.
  if (std::fwrite(text.data(), 1, text.size(), graph.stream()) != text.size() || !graph.commit()) {
    printf("[Error]: Could not open DOT file (\"%s\") for writing.\n", file.c_str());
  }
}

bool kOSModelLayout::printModelInfo(std::string name) {
  // An id of the layout wins over a type name.
  kOSModel* subject = firstModelWithId(models, name);
  const bool temporary = subject == nullptr;
  if (temporary) {
    // The factory reports an unknown type itself.
    subject = modelFactory != nullptr ? modelFactory->newModelOfType(name) : nullptr;
    if (subject == nullptr) {
      printf("[Error]: \"%s\" is neither a unit ID nor a type name.\n", name.c_str());
      return false;
    }
    printf("*** Properties of type \"%s\" ***\n", name.c_str());
  } else {
    printf("*** Properties of unit \"%s\" ***\n", name.c_str());
    printf("\tType:        %s\n", subject->modelType().c_str());
  }

  // The outputs are the plain state variables followed by the step-averaged
  // ones.
  const std::vector<std::string> inputs = subject->inputDataHeaders();
  const std::vector<std::string> outputs = subject->outputDataHeaders();
  const std::vector<std::string> parameterNames = subject->parameters();
  const size_t plain =
      std::min(outputs.size(), static_cast<size_t>(std::max(0, subject->numVariables())));
  printNameList("\tInputs:      ", inputs, 0, inputs.size());
  printNameList("\tVariables:   ", outputs, 0, plain);
  printNameList("\tFluxes:      ", outputs, plain, outputs.size());
  printNameList("\tParameters:  ", parameterNames, 0, parameterNames.size());

  // A model made only to be described goes back to the plug-in that made it.
  if (temporary) modelFactory->deleteModel(subject);
  return true;
}
