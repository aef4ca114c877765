#pragma once

#include <QStringList>
#include <functional>

// One Pictavo per desktop session: the first one to start becomes the session's Pictavo, and every
// later start hands its command line to it instead of running a second one. Main thread.
namespace SingleInstance {

enum class Claim {
    first,      // this process is the session's Pictavo; later starts reach `onArguments`
    handedOver, // a Pictavo runs and has taken `arguments`: this process should end
    failed      // the session's channel could not be set up: run, but alone
};

using ArgumentsHandler = std::function<void(const QStringList& arguments)>;

// Blocks for at most a few seconds while a starting or running Pictavo answers. Only programs of
// the same user reach the channel.
Claim claim(const QStringList& arguments, ArgumentsHandler onArguments);

} // namespace SingleInstance
