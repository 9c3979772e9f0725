#pragma once

#include <QCoro/QCoroTask>

#include <memory>

class Container;
class CoreModule;

// Registers every service, repository, use case and state holder, awaits the
// preference store and makes the eager singletons (NotificationsCubit last).
QCoro::Task<> configureDependencies(Container& c, std::shared_ptr<CoreModule> core = nullptr);
QCoro::Task<> configureDependencies();
