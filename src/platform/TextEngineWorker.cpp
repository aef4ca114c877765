// The recognition worker: one thread that keeps the product's text engine.
#include "platform/Dispatch.h"
#include "platform/TextEngine.h"

#include <QCoreApplication>

namespace {

// The product's engine and the one thread it lives on. The queue is declared last so that it is
// torn down first: its thread finishes what is queued before the engine goes away.
struct Worker {
    std::unique_ptr<TextEngine> engine;
    SerialQueue queue{"recognition"};
};

Worker& worker() {
    static Worker shared;
    return shared;
}

// Tesseract keeps the dictionaries of every engine in a cache of its own, a static made when the
// first engine loads, after the worker, so it would be torn down first and the engine ending later
// would leave its dictionaries behind. The engine ends with the application instead, on its own
// thread, once the work queued before has run.
void endEngineWithTheApplication() {
    static const bool registered = [] {
        qAddPostRoutine([] {
            Worker& shared = worker();
            shared.queue.sync([&shared] { shared.engine.reset(); });
        });
        return true;
    }();
    (void)registered;
}

} // namespace

void TextEngine::onWorker(std::function<void(TextEngine* engine, const QString& error)> work) {
    Worker& shared = worker();
    endEngineWithTheApplication();
    shared.queue.async([&shared, work = std::move(work)] {
        // Runs on the recognition worker, the only thread that touches the engine.
        QString error;
        if (shared.engine == nullptr) {
            shared.engine = load(productLanguages(), &error);
        }
        work(shared.engine.get(), error);
    });
}
