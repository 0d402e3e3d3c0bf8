#include "modules/midi/SD05MPC.h"

#include <cmath>
#include <cstring>

#include "framework/Clamp.h"

namespace {
constexpr int kColumnX[2] = {23, 72};
constexpr int kLightX[2] = {39, 88};
constexpr int kRowY[4] = {106, 152, 198, 244};

// Data bytes are 7-bit: a stray top bit must not make a note on that the voices read as an off.
inline unsigned char Data(const float& message, int i) {
    return MidiBytes(message)[i] & 0x7F;
}
}  // namespace

SD05MPC::SD05MPC(const catalogue::Entry& entry, CFrame* frame, CControlListener* listener,
                 const HostServices* services)
    : BuiltInModule(entry, frame, listener, services) {
    static const char* const kOutLabels[kOutputs] = {"Out 1", "Out 2", "Out 3", "Out 4",
                                                     "Out 5", "Out 6", "Out 7", "Out 8"};
    midiIn = AddMidiInput(23, 60, "MIDI In");
    midiIn->anchorDX = 0;
    midiIn->anchorDY = 0;
    for (int k = 0; k < kOutputs; ++k)
        outs[k] = AddMidiOutput(kColumnX[k / 4], kRowY[k % 4], kOutLabels[k]);
    for (int k = 0; k < kOutputs; ++k)
        lights[k] = AddLight(kLightX[k / 4], kRowY[k % 4] + 16, nullptr, shared::kLedRed);
    channel = AddDigits(58, 43, "Channel", 2, 0.f, shared::kDigits);
    up = AddButton(84, 52, nullptr, shared::kButtonUp);
    down = AddButton(84, 68, nullptr, shared::kButtonDown);
    PutLeftScrews(nullptr, nullptr, listener);
    FinishPanel(-1.f);
    RegisterForBlockStart();
    UpdateLightHold();
}

int SD05MPC::Channel() const {
    // The display may hold anything a patch stored.
    return (int)dsp::Clamp(std::trunc(channel->getValue()), 0.f, 16.f);
}

void SD05MPC::ShowChannel(int value) {
    channel->setValue((float)value);
    channel->setDirty(true);
}

void SD05MPC::ValueChanged(CControl* control) {
    const int c = Channel();
    if (control == up && up->getValue() >= 1.f && c < 16)
        ShowChannel(c + 1);
    else if (control == down && down->getValue() >= 1.f && c > 0)
        ShowChannel(c - 1);
}

// The lights count host samples, block by block, whatever the module's own rate.
void SD05MPC::UpdateLightHold() {
    lightHold = (int)dsp::Clamp((double)dawSampleRate * 0.1, 1.0, 2e9);
}

int SD05MPC::OutputIndex(const PatchPoint* jack) const {
    for (int k = 0; k < kOutputs; ++k)
        if (outs[k] == jack) return k;
    return -1;
}

void SD05MPC::CableConnected(PatchPoint* jack) {
    const int k = OutputIndex(jack);
    if (k + 1 > used) used = k + 1;
}

void SD05MPC::CableDisconnected(PatchPoint* jack) {
    const int k = OutputIndex(jack);
    if (k < 0 || jack->numCables > 0) return;
    lists[k].top = -1;
    lists[k].lightCountdown = 0;
    lights[k]->setValue(0.f);
    // A message left on the jack would replay every sample once it is cabled again.
    jack->out = 0.f;
    if (k + 1 == used)
        while (used > 0 && outs[used - 1]->numCables == 0) --used;
}

void SD05MPC::StartBlock(int sampleFrames) {
    UpdateLightHold();
    for (int k = 0; k < used; ++k) {
        int& countdown = lists[k].lightCountdown;
        if (countdown > 0) countdown -= sampleFrames;
        if (countdown <= 0) lights[k]->setValue(0.f);
    }
}

// ---- per sample ---------------------------------------------------------------------------------

void SD05MPC::SendTo(int k, const float& message) {
    outs[k]->out = message;
    lights[k]->setValue(1.f);
    lists[k].lightCountdown = lightHold;
    written = k;
}

void SD05MPC::SendToAll(const float& message) {
    for (int k = 0; k < used; ++k) SendTo(k, message);
    written = kAll;
}

// Each message lasts one sample. Every output is cleared after a message to all: outputs past
// the ones in use may have been written before a cable left.
void SD05MPC::ClearWritten() {
    if (written >= 0) {
        outs[written]->out = 0.f;
    } else if (written == kAll) {
        for (PatchPoint* o : outs) o->out = 0.f;
    }
    written = kNone;
}

bool SD05MPC::ChannelMatches(unsigned char status) const {
    const int c = Channel();
    return c == 0 || c == (status & 0x0F) + 1;
}

void SD05MPC::NoteOn(const float& message) {
    if (!ChannelMatches(MidiBytes(message)[0])) return;
    // The first free output after the last one used; with none free, the voice there is taken.
    const int start = (lastUsed + 1) % used;
    int k = start;
    for (int i = 0, c = start; i < used; ++i, c = c + 1 < used ? c + 1 : 0)
        if (lists[c].top < 0) {
            k = c;
            break;
        }
    NoteList& list = lists[k];
    if (list.top < kListSize - 1) ++list.top;
    std::memcpy(&list.notes[list.top], &message, 4);
    SendTo(k, message);
    lastUsed = k;
}

void SD05MPC::NoteOffOrPressure(const float& message, bool off) {
    const unsigned char channelBits = MidiBytes(message)[0] & 0x0F;
    const unsigned char note = Data(message, 1);
    const int start = (lastUsed + 1) % used;
    for (int i = 0, c = start; i < used; ++i, c = c + 1 < used ? c + 1 : 0) {
        NoteList& list = lists[c];
        for (int j = list.top; j >= 0; --j) {
            unsigned char held[4];
            std::memcpy(held, &list.notes[j], 4);
            if ((held[0] & 0x0F) != channelBits || (held[1] & 0x7F) != note) continue;
            SendTo(c, message);
            if (off) list.notes[j] = list.notes[list.top--];
            return;
        }
    }
}

void SD05MPC::ProcessSample() {
    const float message = midiIn->in;
    const unsigned char s = MidiBytes(message)[0];
    if (s == 0 && written == kNone) return;
    ClearWritten();
    if (s >= 0xF0) {
        // System messages, clock included, reach every voice whatever the channel.
        SendToAll(message);
        return;
    }
    const unsigned char kind = s & 0xF0;
    if (kind == 0x90 || kind == 0x80 || kind == 0xA0) {
        if (used == 0) return;
        if (kind == 0x90 && Data(message, 2) > 0)
            NoteOn(message);
        else
            NoteOffOrPressure(message, kind != 0xA0);
    } else if (kind >= 0xB0) {
        if (!ChannelMatches(s)) return;
        const unsigned char controller = Data(message, 1);
        // All notes off, omni and mono/poly changes end every held note.
        if (kind == 0xB0 && controller >= 123 && controller <= 126)
            for (NoteList& list : lists) list.top = -1;
        SendToAll(message);
    }
}
