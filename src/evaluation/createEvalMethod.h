// The factory of error models: the method names a layout may give in its
// <evaluation method="..."> element and the class behind each.
#pragma once

#include <string>

class kOSEvaluatorMethod;

// A new error model for a method name of the layout file, with its default
// settings; null for any other name, without a message. Names are compared
// exactly (case-sensitive, no trimming). The caller owns the result.
kOSEvaluatorMethod* createEvalMethod(const std::string& name);
