#include "tavrel_engine.h"

#include <vector>

int main(int argc, char** argv) {
  std::vector<const char*> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  TavrelEngineProject project{"data/sarvik_assets", "data/icudtl.dat", "data/app.so",
                              static_cast<int>(args.size()), args.data()};
  TavrelViewControllerRef controller = TavrelViewControllerCreate(1280, 720, &project);
  if (!controller) return 1;
  TavrelViewControllerShow(controller);
  const int code = TavrelEngineRunLoop();
  TavrelViewControllerDestroy(controller);
  return code;
}
