/*
 * Registers small local types with Container as factories and as lazy, eager, ready-made and async
 * singletons, then checks when they are built and whether instances are shared. Counters captured
 * by the builders show how often they ran. Misuse of the container is expected as a
 * std::logic_error with a telling message, while an error thrown by an async builder keeps its own
 * type.
 */
#include "core/dependency_injection/container.h"

#include "support/await.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace std::chrono_literals;

namespace {

struct Greeter {
  virtual ~Greeter() = default;
  virtual QString greet() const = 0;
};

struct EnglishGreeter : Greeter {
  QString greet() const override { return "hello"; }
};

struct Counter {
  int value = 0;
};

struct Service {
  std::shared_ptr<Counter> counter;
  std::shared_ptr<Greeter> greeter;
};

struct Loop {};

// Returns the message of the std::logic_error that f throws. If f returns normally the result is a
// fixed text that holds none of the searched words, so the caller's find fails. Exceptions of
// other types pass through to gtest.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "no exception";
}

TEST(ContainerTest, ResolvesEachKindOfRegistration) {
  Container c;
  int built = 0;
  c.registerFactory<Counter>([&] { ++built; return std::make_shared<Counter>(); });
  c.registerLazySingleton<Greeter>([&] { ++built; return std::make_shared<EnglishGreeter>(); });
  c.registerLazySingleton<Service>([](Container& c) {
    return std::make_shared<Service>(Service{c.get<Counter>(), c.get<Greeter>()});
  });
  EXPECT_EQ(built, 0);  // nothing built before it is asked for

  EXPECT_NE(c.get<Counter>(), c.get<Counter>());  // a factory builds each time
  EXPECT_EQ(built, 2);
  const auto service = c.get<Service>();
  EXPECT_EQ(service, c.get<Service>());
  EXPECT_EQ(service->greeter, c.get<Greeter>());  // the lazy singleton is built once
  EXPECT_EQ(service->greeter->greet(), "hello");
  // Two counters came from the direct calls, then the service took one more counter and the
  // greeter, which makes four. Asking again for the service or the greeter adds nothing.
  EXPECT_EQ(built, 4);

  int eagerBuilt = 0;
  c.registerEagerSingleton<Loop>([&] { ++eagerBuilt; return std::make_shared<Loop>(); });
  // Built during registration, before anything has asked for it.
  EXPECT_EQ(eagerBuilt, 1);
  EXPECT_EQ(c.get<Loop>(), c.get<Loop>());

  Container other;
  auto greeter = std::make_shared<EnglishGreeter>();
  other.registerSingleton<Greeter>(greeter);
  EXPECT_EQ(other.get<Greeter>(), greeter);
  other.registerLazySingletonAs<Service, Service>([] { return std::make_shared<Service>(); });
  EXPECT_TRUE(other.isRegistered<Service>());
}

TEST(ContainerTest, RegistrationErrorsAreClear) {
  Container c;
  EXPECT_NE(failureOf([&] { c.get<Greeter>(); }).find("Greeter"), std::string::npos);

  c.registerLazySingleton<Counter>([] { return std::make_shared<Counter>(); });
  EXPECT_NE(failureOf([&] { c.registerFactory<Counter>([] { return std::make_shared<Counter>(); }); })
                .find("already registered"),
            std::string::npos);

  // A -> B -> A
  c.registerLazySingleton<Loop>([](Container& c) { c.get<Service>(); return std::make_shared<Loop>(); });
  c.registerLazySingleton<Service>([](Container& c) { c.get<Loop>(); return std::make_shared<Service>(); });
  // Building Loop asks for Service, which asks for Loop while that is still being built. The
  // container has to notice this and throw, or the two builders would call each other without end.
  EXPECT_NE(failureOf([&] { c.get<Loop>(); }).find("cyclic"), std::string::npos);

  // The return type is spelled out because a bare nullptr would make the lambda return
  // std::nullptr_t.
  c.registerFactory<Greeter>([]() -> std::shared_ptr<Greeter> { return nullptr; });
  EXPECT_NE(failureOf([&] { c.get<Greeter>(); }).find("null"), std::string::npos);

  EXPECT_TRUE(c.unregister<Greeter>());
  EXPECT_FALSE(c.unregister<Greeter>());
  EXPECT_FALSE(c.isRegistered<Greeter>());
  c.reset();
  EXPECT_FALSE(c.isRegistered<Counter>());
  c.registerLazySingleton<Counter>([] { return std::make_shared<Counter>(); });  // free again
  EXPECT_TRUE(c.isRegistered<Counter>());
}

QCoro::Task<std::shared_ptr<EnglishGreeter>> slowGreeter() {
  co_await QCoro::sleepFor(10ms);
  co_return std::make_shared<EnglishGreeter>();
}

// The co_await makes this a coroutine without any co_return, so the exception is kept in the task
// and surfaces where the task is awaited.
QCoro::Task<std::shared_ptr<Counter>> failingCounter() {
  co_await QCoro::sleepFor(5ms);
  throw std::runtime_error("no counter today");
}

TEST(ContainerTest, AsyncSingletonsAreReadyAfterAllReady) {
  Container c;
  c.registerSingletonAsync<Greeter>([] { return slowGreeter(); });
  c.registerSingletonAsync<Loop>([]() -> QCoro::Task<std::shared_ptr<Loop>> { co_return std::make_shared<Loop>(); });
  EXPECT_NE(failureOf([&] { c.get<Greeter>(); }).find("not ready"), std::string::npos);
  EXPECT_NO_THROW(c.get<Loop>());  // finished without waiting

  testing_support::await(c.allReady());
  EXPECT_EQ(c.get<Greeter>()->greet(), "hello");
  EXPECT_EQ(c.get<Greeter>(), c.get<Greeter>());

  c.registerSingletonAsync<Counter>([] { return failingCounter(); });
  EXPECT_THROW(testing_support::await(c.allReady()), std::runtime_error);
  // After a failed load, get passes on the builder's own error and not the "not ready" one.
  EXPECT_THROW(c.get<Counter>(), std::runtime_error);

  // Unregistered while loading: the finishing task stores nothing and nothing crashes.
  Container gone;
  gone.registerSingletonAsync<Greeter>([] { return slowGreeter(); });
  gone.reset();
  // 20 ms outlast the 10 ms of slowGreeter, so its task finishes while the container still exists
  // but is already empty.
  testing_support::await(QCoro::sleepFor(20ms));
  EXPECT_FALSE(gone.isRegistered<Greeter>());
}

TEST(ContainerTest, InstanceIsProcessWide) {
  EXPECT_EQ(&Container::instance(), &Container::instance());
}

}  // namespace
