#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// One stored reply of the web service. Copies share the reply tree.
struct ApiReply
{
    ApiReply() = default;

    int status = 0;     // downloads: 1 written, -1 failed
    int httpStatus = 0; // the service's HTTP status; 0 when nothing came back
    juce::String text;  // the body; for a download the local path
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> attachment;
    juce::ValueTree response { "response" }; // the parsed JSON reply
    juce::uint32 time = 0;                   // millisecond counter when stored
    juce::URL request;                       // the request it answers

    // The request address without parameters: what identifies a request.
    juce::String getAddress() const { return request.toString (false); }
    bool isEmpty() const { return request.isEmpty() && text.isEmpty() && response.getNumChildren() == 0
                                  && response.getNumProperties() == 0; }
    bool isDownload() const { return getAddress().startsWith ("file"); }
    bool isFailedDownload() const { return isDownload() && status < 0; }
};
