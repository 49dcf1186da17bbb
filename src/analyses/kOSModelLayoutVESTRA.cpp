// The configuration files of the uncertainty program VESTRA for the loaded
// layout (the CONF_VESTRA command). VESTRA runs the layout as an external
// model: config.txt names its exchange files and its own definition files,
// pardef.txt lists the layout's parameters with their ranges, likelidef.txt
// one residual per measured value with a Box-Cox/normal error model whose
// three parameters pardef.txt defines last. The codes of likelidef.txt are
// those of the data file that RUN_VESTRA writes.
#include <sys/stat.h>

#include <cstdio>

#include "data/kOSDataTable.h"
#include "kernel/kOSOutputFile.h"
#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"

namespace {

const char kConfiguration[] =
    "Model\tExternal\n"
    "External_ModelInFile\tvestra-model.in\n"
    "External_ModelOutFile\tvestra-model.out\n"
    "External_ModelExecFile\tvestra-model.bat\n"
    "\n"
    "MaxIter\t5000\n"
    "TransposeQuant\tT\n"
    "\n"
    "ParDefFile\tpardef.txt\n"
    "LikeliDefFile\tlikelidef.txt\n"
    "\n"
    "ResValFile\tout_resval.txt\n"
    "TSResValFile\tout_tsresval.txt\n"
    "ParDefOutFile\tout_pardef.txt\n"
    "ResidValFile\tout_residval.txt\n"
    "ParTraceFile\tout_partrace.txt\n";

// The error model's parameters that the residual lines refer to.
const char kErrorModelParameters[] =
    "_sd\t0.5\t0.5\t0.5\t0.5\t0\t1\tF\tF\t-\n"
    "_l1\t0.3\t0.3\t0.3\t1\t0\t1\tF\tF\t-\n"
    "_l2\t0.1\t0.1\t0.1\t1\t0\t1\tF\tF\t-\n";

// Writes one of the files: refuses an input of the layout, reports a file
// that cannot be created with the file's own line (cannotCreate) and a
// failed write with the path. write gets the open stream. True when the file
// was written whole.
template <typename Writer>
bool writeFile(const kOSModelLayout& layout, const std::string& path, const char* cannotCreate,
               Writer write) {
  kOSOutputFile out(path);
  if (layout.refusesToOverwrite(path, true) || !out.open()) {
    std::printf("%s", cannotCreate);
    return false;
  }
  write(out.stream());
  if (!out.commit()) {
    std::printf("[Error]: Failed to write \"%s\".\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool kOSModelLayout::furnishVESTRA(std::string outputDirectory) {
  if (validity() < 2) {
    std::printf(
        "[Error]: Cannot make VESTRA configuration files, because the specified layout is not "
        "valid for calibration.\n");
    return false;
  }
  // An existing directory is used as it is, its files rewritten.
  struct stat status;
  if (mkdir(outputDirectory.c_str(), 0777) != 0 && stat(outputDirectory.c_str(), &status) != 0) {
    std::printf("[Error]: No access to the output directory.\n");
    return false;
  }

  // Each file on its own: one that fails leaves the others to be written.
  const bool configuration = writeFile(*this, outputDirectory + "/config.txt",
                                       "[Error]: Failed to create the configuration file.\n",
                                       [](std::FILE* file) { std::fputs(kConfiguration, file); });

  const bool parameters = writeFile(
      *this, outputDirectory + "/pardef.txt",
      "[Error]: Failed to create parameter definition file.\n", [this](std::FILE* file) {
        std::fputs(
            "Name\tValue\tMinimum\tMaximum\tScale\tUncRange\tIncrement\tActSens\t"
            "ActEstim\tUnit\tDescription\n",
            file);
        const std::vector<double> values = parameterManager->plainValues();
        const std::vector<std::string> names = parameterManager->namesForPlainValues();
        for (int i = 0; i < parameterManager->numberOfParams(); ++i) {
          const double value = values[static_cast<std::size_t>(i)];
          const std::string& name = names[static_cast<std::size_t>(i)];
          // Limits are kept under the internal key. Asked first:
          // reading the limits of a key without any would store a
          // (0, 0) pair, which a later calibration takes as bounds.
          const std::string key = parameterManager->makeFlaggedStr(name);
          kOSLimits limits{0.0, 10.0 * value};
          if (parameterManager->hasLimitsForParam(key)) {
            limits = parameterManager->limitsForParam(key);
          }
          std::fprintf(file, "%s\t%lf\t%lf\t%lf\t1\t%lf\t%lf\tT\tT\t-\t\n", name.c_str(), value,
                       limits.min, limits.max, value, (limits.max - limits.min) / 1000);
        }
        std::fputs(kErrorModelParameters, file);
      });

  const bool likelihoods = writeFile(
      *this, outputDirectory + "/likelidef.txt",
      "[Error]: Failed to create likelihood definition file.\n", [this](std::FILE* file) {
        std::fputs(
            "ResCode\tData\tTransformation\tTransPar1\tTransPar2\tDistribution\t"
            "DistPar1\tDistPar2\n",
            file);
        for (const kOSComparisonLink& link : comparisonLinks) {
          for (const std::string& residual :
               dataTableObject->VESTRAdata(link.measuredField(), link.modelField())) {
            std::fprintf(file, "%s\tBoxCox\t_l1\t_l2\tNormal\t0\t_sd\n", residual.c_str());
          }
        }
      });
  return configuration && parameters && likelihoods;
}
