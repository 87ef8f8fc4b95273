#include "bnb/context.h"

#include "core/context.h"

namespace vorano {

int mipPuts(const char *, void *) { return 0; }

int context_new_point(VR_context *, const double *, const double *, void *) { return 0; }

int context_lp_hook(VR_context *, void *, void *, void *) { return 0; }

EventHandler::EventHandler(VoranoTask::DynamicData *data, double *counter) : data(data), counter(counter) {}
EventHandler::EventHandler(const EventHandler &other) = default;
EventHandler &EventHandler::operator=(const EventHandler &other) = default;
EventHandler::~EventHandler() = default;

int EventHandler::event(Event) { return -1; }

ClpEventHandler *EventHandler::clone() const { return new EventHandler(*this); }

}  // namespace vorano
