#pragma once
// An immediate-mode 3D debug-drawing context. Per frame it collects primitives of three kinds
// (triangles, lines, points: 3, 2 and 1 vertices each) and text records into per-layer
// lists, and at the end of the frame turns them into draw lists, the primitives of the sorted
// set back to front by their distance from a reference point.
//
// One process-wide instance exists; `currentDebugDrawContext` designates it. The inspector
// resets it when an inspector frame starts and ends its frame when the inspector frame ends,
// both under the inspector's frame mutex. Nothing in the program adds primitives yet, so
// every frame ends with empty draw lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Prism {

// A growable array of plain elements. Appending to a full array grows its capacity to
// count + count / 2 (at least 8): one block of capacity x element size + (alignment - 1) + 8
// bytes, the elements at the first suitably aligned address past its first 8 bytes, and the
// block's start in the 8 bytes just before the elements.
template <class T>
class DebugDrawArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    DebugDrawArray() = default;
    DebugDrawArray(const DebugDrawArray&) = delete;
    DebugDrawArray& operator=(const DebugDrawArray&) = delete;
    ~DebugDrawArray() { release(); }

    T* data() { return elements; }
    const T* data() const { return elements; }
    uint32_t size() const { return count; }
    uint32_t capacity() const { return reserved; }
    bool empty() const { return count == 0; }
    T& operator[](uint32_t i) { return elements[i]; }
    const T& operator[](uint32_t i) const { return elements[i]; }
    T& back() { return elements[count - 1]; }

    void push(const T& value) {
        if (count == reserved) {
            grow(count + count / 2 < 8 ? 8 : count + count / 2);
        }
        elements[count++] = value;
    }
    // Room for at least `wanted` elements (the count is kept).
    void reserve(uint32_t wanted) {
        if (wanted > reserved) {
            grow(wanted);
        }
    }
    void clear() { count = 0; }
    void release() {
        if (elements != nullptr) {
            std::free(blockOf(elements));
        }
        elements = nullptr;
        count = 0;
        reserved = 0;
    }
    // Takes `storage` (made by `allocate`) with `newCount` elements in place of the present
    // storage, which is freed.
    void adopt(T* storage, uint32_t newCount, uint32_t newCapacity) {
        if (elements != nullptr) {
            std::free(blockOf(elements));
        }
        elements = storage;
        count = newCount;
        reserved = newCapacity;
    }

    // One block for `capacity` elements, laid out as described above.
    static T* allocate(uint32_t capacity) {
        const std::size_t alignment = alignof(T);
        void* block = std::malloc(std::size_t(capacity) * sizeof(T) + (alignment - 1) + 8);
        if (block == nullptr) {
            std::abort();
        }
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + 8;
        const std::uintptr_t aligned = (start + alignment - 1) & ~std::uintptr_t(alignment - 1);
        std::memcpy(reinterpret_cast<void*>(aligned - 8), &block, sizeof(block));
        return reinterpret_cast<T*>(aligned);
    }

private:
    static void* blockOf(T* storage) {
        void* block = nullptr;
        std::memcpy(&block, reinterpret_cast<unsigned char*>(storage) - 8, sizeof(block));
        return block;
    }
    void grow(uint32_t newCapacity) {
        T* storage = allocate(newCapacity);
        if (count != 0) {
            std::memcpy(storage, elements, std::size_t(count) * sizeof(T));
        }
        adopt(storage, count, newCapacity);
    }

    T* elements = nullptr;
    uint32_t count = 0;
    uint32_t reserved = 0;
};

struct DebugDrawVertex {
    float position[3] = {};
    float size = 0.0f;
    uint32_t color = 0;
};
static_assert(sizeof(DebugDrawVertex) == 20);

struct DebugDrawVertexList {
    DebugDrawArray<DebugDrawVertex> vertices;
};

struct DebugDrawList {
    uint32_t layer = 0;
    uint32_t kind = 0;  // 0 triangles, 1 lines, 2 points
    const DebugDrawVertex* vertices = nullptr;
    uint32_t vertexCount = 0;
};
static_assert(sizeof(DebugDrawList) == 24);

struct DebugDrawText {
    float position[3] = {};
    uint32_t color = 0;
    uint32_t textOffset = 0;  // into the text buffer
    float size = 0.0f;
};

struct DebugDrawTextList {
    uint32_t layer = 0;
    const DebugDrawText* records = nullptr;
    uint32_t recordCount = 0;
    const DebugDrawArray<char>* textBuffer = nullptr;
};
static_assert(sizeof(DebugDrawTextList) == 32);

struct DebugDrawMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

class DebugDrawContext {
public:
    static constexpr uint32_t kKindCount = 3;
    static constexpr uint32_t kNoKind = 3;
    static constexpr uint32_t kActionCount = 5;

    // What the frame's input gives the context; `reset` takes it over.
    struct FrameInput {
        bool actions[kActionCount] = {};
        float planes[6][4];
        float referencePoint[3] = {};
        float direction[3] = {};
        bool dropFirstPlane = false;
        float unused[3] = {1.0f, 0.0f, 1.0f};
        uint8_t unusedFlag = 1;

        FrameInput();
    };

    DebugDrawContext();
    ~DebugDrawContext();
    DebugDrawContext(const DebugDrawContext&) = delete;
    DebugDrawContext& operator=(const DebugDrawContext&) = delete;

    // Start of a frame: counts cleared (storage kept), the frame input taken over, the
    // culling planes gathered and the mode switches of newly pressed actions applied.
    void reset();
    // Makes `layer` current, creating its lists the first time it is seen.
    void pushLayer(int32_t layer);
    // End of a frame: the draw lists of the unsorted lists, the sorted set back to front
    // (once per frame) and the text draw lists.
    void endFrame();

    uint32_t layerCount() const { return layerMap.size(); }

    bool localFlag = false;
    int32_t mode = 0;
    uint64_t activeId = 0;
    float activeDepth = 3.40282347e+38f;
    uint64_t hoveredId = 0;
    float unusedValues[2] = {64.0f, 5.0f};
    DebugDrawArray<uint32_t> wordStack;
    DebugDrawArray<float> sizeStack;
    DebugDrawArray<float> alphaStack;
    DebugDrawArray<uint8_t> flagStack;
    DebugDrawArray<DebugDrawMatrix> matrixStack;
    DebugDrawArray<uint32_t> idSeedStack;
    DebugDrawArray<int32_t> layerStack;
    // Three per layer: index = layer index x 3 + kind.
    DebugDrawArray<DebugDrawVertexList*> unsortedLists;
    DebugDrawArray<DebugDrawVertexList*> sortedLists;
    uint32_t setSelector = 0;
    DebugDrawArray<int32_t> layerMap;
    uint32_t currentLayerIndex = 0;
    DebugDrawArray<DebugDrawList> drawLists;
    bool sortedThisFrame = false;
    bool frameEnded = false;
    DebugDrawArray<DebugDrawArray<DebugDrawText>*> textLists;
    DebugDrawArray<char> textBuffer;
    DebugDrawArray<DebugDrawTextList> textDrawLists;
    uint32_t primitiveMode = 0;
    uint32_t primitiveKind = kNoKind;
    FrameInput frameInput;
    bool actionsNow[kActionCount] = {};
    bool actionsBefore[kActionCount] = {};
    float cullingPlanes[6][4] = {};
    int32_t cullingPlaneCount = 0;

private:
    void clearInteraction();
    void sortSortedSet();
};

// The process-wide current context (the one static instance unless changed).
DebugDrawContext* currentDebugDrawContext();
// Only the tests call this: it serves the developer tools, which the program never opens.
void setCurrentDebugDrawContext(DebugDrawContext* context);

}  // namespace Prism
