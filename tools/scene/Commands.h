// The two commands of kelvarn-scene; each returns the process exit code.
#pragma once

namespace kelvarn::scenec {

int RunBuild(int argc, char** argv);
int RunInfo(int argc, char** argv);

} // namespace kelvarn::scenec
