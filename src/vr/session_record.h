#pragma once
// The state of one VR session on its thread, from set-up to teardown; the desktop sees only VrShared.
#include "render/gpu_allocator.h"
#include "render/push_constants.h"
#include "vr/geometry_builders.h"
#include "vr/gpu_objects.h"
#include "vr/openxr_headers.h"
#include "vr/text_atlas.h"
#include "vr/vr_vertex.h"
#include "vr/point_grid.h"
#include "vr/controller_buttons.h"
#include "vr/line_build_worker.h"
#include "vr/line_grips.h"
#include "vr/panel_state.h"
#include "vr/mesh_edit_headset.h"
#include "vr/radial_menus.h"
#include "vr/selection_brush.h"
#include "vr/snapping.h"
#include "vr/surface_points.h"
#include "vr/tool_actions.h"
#include "vr/work_plane_guides.h"
#include "vr/session_log.h"
#include "vr/edge_finder.h"
#include "vr/edge_grid.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

class VrShared;

// The ten actions of the session's one action set, in the order they are made.
struct VrActions {
    XrAction thumbstick = XR_NULL_HANDLE, handpose = XR_NULL_HANDLE, trigger = XR_NULL_HANDLE,
             grip = XR_NULL_HANDLE, thumbclick = XR_NULL_HANDLE, menu = XR_NULL_HANDLE, facea = XR_NULL_HANDLE,
             faceb = XR_NULL_HANDLE, haptic = XR_NULL_HANDLE, aimpose = XR_NULL_HANDLE;
};

// The values whose change rebuilds the drawing's line geometry.
struct VrLineKey {
    std::uint64_t lineGeneration = 0;
    std::int64_t layersGeneration = -1;
    float thickness = -1.0f;
    std::int64_t selectionHash = -1;
    std::uint64_t sectionKey = 0;
    std::int64_t faceKey = -1;
    bool operator==(const VrLineKey&) const = default;
};

struct VrSession {
    VrShared* shared = nullptr;
    bool simulated = false;

    // --- OpenXR instance, headset and the Vulkan device made through the runtime ---
    SessionLog log;
    bool hasHpControllerExt = false, hasTouchPlusExt = false;
    XrInstance xrInstance = XR_NULL_HANDLE;
    XrSystemId systemId = XR_NULL_SYSTEM_ID;
    std::uint32_t vkApiVersion = 0;
    VkInstance vkInstance = VK_NULL_HANDLE;
    VkPhysicalDevice vkPhysicalDevice = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    bool wideLinesSupported = false;
    float maxLineWidth = 1.0f;
    std::uint32_t sampleCount = 1;
    VkDevice vkDevice = VK_NULL_HANDLE;
    VkQueue vkQueue = VK_NULL_HANDLE;
    gpu::Allocator vmaAllocator;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    PushRing pushRing;
    bool pushConstantsSet = false;

    // --- session, spaces, actions ---
    XrSession xrSession = XR_NULL_HANDLE;
    XrSpace localSpace = XR_NULL_HANDLE;
    XrActionSet actionSet = XR_NULL_HANDLE;
    std::array<XrPath, 2> handPaths{XR_NULL_PATH, XR_NULL_PATH};
    VrActions actions;
    std::array<XrSpace, 2> gripSpaces{XR_NULL_HANDLE, XR_NULL_HANDLE}, aimSpaces{XR_NULL_HANDLE, XR_NULL_HANDLE};
    std::vector<XrViewConfigurationView> viewConfigViews;
    std::uint32_t viewCount = 0;
    std::int64_t swapchainFormat = 0;
    bool srgbOutput = false;
    std::int32_t controllerKind = 0;

    // --- the frame loop ---
    bool keepRunning = true, xrSessionRunning = false, stopHandled = false;
    std::string stopReason;
    std::chrono::steady_clock::time_point exitRequestedAt{};
    bool exitRequested = false;
    std::int32_t frameCounter = 0;
    bool displayPeriodLogged = false, profilesReported = false;
    std::int64_t lastPredictedTime = 0;
    float dt = 0, frameScale = 1.0f, framePointSize = 1.0f, stickDeadzone = 0;
    XrActionStateVector2f leftStick = xrRecord<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F),
                          rightStick = xrRecord<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
    glm::vec2 leftStickXY{0}, rightStickXY{0};
    std::chrono::steady_clock::time_point frameStart{};
    double frameTime = 0, prevFrameTime = -1, firstFrameTime = -1;
    double untrackedSec = 0, lostSince = -1, estimateUntil = -1;
    bool trackingLost = false;
    std::uint32_t dropouts = 0;
    double recordMs = 0, gpuMs = 0;
    std::vector<XrView> views;
    XrViewStateFlags viewStateFlags = 0;
    XrTime predictedDisplayTime = 0;

    // --- taken from the cloud before any OpenXR call ---
    glm::vec3 cloudCentre{0};
    float cloudDiagonal = 1.0f;
    glm::mat4 cloudToWorld{1};  // z-up cloud about its centre into the headset's y-up space
    float baseScale = 1.0f, sessionScaleMin = 0.1f, sessionScaleMax = 100.0f, firstScale = 10.0f;
    glm::mat4 navTransform{1};
    VrPointGrid pointGrid;
    // The clock and the headset's one-line message.
    double now = 0;
    std::string hudToast;
    double hudToastUntil = 0;

    // --- poses, pointer and locomotion ---
    glm::vec3 headPos{0}, headForward{0, 0, -1}, headUp{0, 1, 0}, headForwardFlat{0, 0, -1},
        headRightFlat{1, 0, 0};
    glm::quat headOrient{1, 0, 0, 0};
    std::array<glm::mat4, 2> handPose{glm::mat4(1), glm::mat4(1)};
    std::array<bool, 2> handValid{false, false};
    std::array<std::vector<glm::vec3>, 2> posHistory;
    std::array<std::vector<glm::quat>, 2> rotHistory;
    float pointerReach = 0;
    glm::mat4 pointerPose{1}, stageFromCloud{1}, wristHud{1};
    std::array<glm::vec3, 2> tipWorld{glm::vec3(0), glm::vec3(0)};
    float stickHoldTime = 0;
    bool grabActive = false;
    glm::vec3 grabMid{0}, grabDir{1, 0, 0};
    float grabDist = 1e-4f;
    bool leftClickPrev = false, grabDuringClick = false;
    int wristButtonHover = -1;
    bool guidePanelCloseHover = false, guidePanelOpen = false;
    bool recenterPending = false;
    std::uint64_t lastRecenterCount = 0;
    float prevScale = 1.0f;
    float mirrorPrevYaw = 0, mirrorPrevPitch = 0;
    bool handMenuOpen = false, radialOpen = false;

    // --- GPU buffers (made after the device, destroyed in teardown) ---
    VrBuffer cloudBuffer, selectionOverlayBuffer, handMenuBuffer;
    std::array<VrBuffer, 2> controllerBuffers;
    VrBuffer sphereBuffer;
    std::array<VrBuffer, 6> shadedMarkerBuffers;  // variant x 3 + shape: sphere, cube, pyramid
    VrBuffer cubeMarkerBuffer, pyramidMarkerBuffer, octahedronBuffer;
    // The scene buffers, refilled by the frame's scene build.
    VrBuffer lineTubeBuffer, tubeBuffer, toastQuadBuffer, drawingLineBuffer, extraLineBuffer, guideLineBuffer,
        edgePointBuffer, edgeLineBuffer, selectionShapeBuffer, selectionPreviewBuffer, faceSurfaceBuffer,
        surfaceEdgeBuffer, surfacePointBuffer, sharedPointBuffer, sharedLineBuffer;
    // The panel and label buffers.
    VrBuffer handMenuTextBuffer, wristPanelBuffer, wristPanelTextBuffer, rayBuffer, smallPanelTextBuffer,
        smallPanelBuffer, radialBuffer, radialTextBuffer, planeGridBuffer, dimensionLineBuffer, dimensionTextBuffer,
        labelTextBuffer, guideTextBuffer, guidePanelBuffer, markLineBuffer, angleTextBuffer, toastTextBuffer;
    std::uint32_t cloudPointCount = 0;  // points drawn from cloudBuffer
    std::string markerError;            // a marker mesh that could not be made (the session still starts)
    VrTextAtlas textAtlas;
    const LoadedOctree* cloud = nullptr;

    // --- render targets, passes and pipelines ---
    std::vector<VrEye> eyes;
    VkRenderPass scenePass = VK_NULL_HANDLE, postPass = VK_NULL_HANDLE;
    VkFormat offscreenFormat = VK_FORMAT_R8G8B8A8_UNORM;
    VkPipeline opaquePointPipeline = VK_NULL_HANDLE, blendPointPipeline = VK_NULL_HANDLE,
               translucentPointPipeline = VK_NULL_HANDLE, overlayMeshPipeline = VK_NULL_HANDLE,
               opaqueLinePipeline = VK_NULL_HANDLE, overlayLinePipeline = VK_NULL_HANDLE,
               hiddenLinePipeline = VK_NULL_HANDLE, linePipeline = VK_NULL_HANDLE, meshPipeline = VK_NULL_HANDLE,
               translucentMeshPipeline = VK_NULL_HANDLE, octaPipeline = VK_NULL_HANDLE, textPipeline = VK_NULL_HANDLE,
               postPipeline = VK_NULL_HANDLE;
    VkPipelineLayout opaquePointLayout = VK_NULL_HANDLE, blendPointLayout = VK_NULL_HANDLE,
                     translucentPointLayout = VK_NULL_HANDLE, overlayMeshLayout = VK_NULL_HANDLE,
                     opaqueLineLayout = VK_NULL_HANDLE, overlayLineLayout = VK_NULL_HANDLE,
                     hiddenLineLayout = VK_NULL_HANDLE, lineLayout = VK_NULL_HANDLE, meshLayout = VK_NULL_HANDLE,
                     translucentMeshLayout = VK_NULL_HANDLE, octaLayout = VK_NULL_HANDLE,
                     textLayout = VK_NULL_HANDLE, postLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout textSetLayout = VK_NULL_HANDLE, postSetLayout = VK_NULL_HANDLE;
    VkImage textAtlasImage = VK_NULL_HANDLE;
    gpu::Allocation textAtlasAllocation;
    VkImageView textAtlasView = VK_NULL_HANDLE;
    VkSampler textAtlasSampler = VK_NULL_HANDLE, postSampler = VK_NULL_HANDLE;
    VkDescriptorPool textDescriptorPool = VK_NULL_HANDLE, postDescriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet textDescriptorSet = VK_NULL_HANDLE;
    VkImage mirrorImage = VK_NULL_HANDLE;
    gpu::Allocation mirrorAllocation;
    VkBuffer mirrorBuffer = VK_NULL_HANDLE;
    gpu::Allocation mirrorBufferAllocation;
    std::uint32_t mirrorWidth = 1024, mirrorHeight = 1024;
    VkCommandBuffer frameCommandBuffer = VK_NULL_HANDLE;
    VkFence frameFence = VK_NULL_HANDLE;

    // --- one frame's recording ---
    std::vector<ClipSlab> clipSlabs;
    std::vector<VrDrawRange> drawRanges;
    PointPushConstants basePush{};
    glm::mat4 view{1}, projection{1}, viewProjection{1};
    std::chrono::steady_clock::time_point frameStartTime{}, lastMirrorTime{};
    bool mirrorDue = false, lastMirrorSet = false;
    std::uint32_t mirrorCopyWidth = 0, mirrorCopyHeight = 0;
    std::vector<XrCompositionLayerProjectionView> projectionViews;
    XrCompositionLayerProjection projectionLayer = xrRecord<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    VrMarkerList markers;
    std::vector<VrLineRange> surfaceEdgeRanges;
    // --- the drawing's lines ---
    glm::dvec3 cloudOrigin{0.0};  // session coordinates are offsets from it
    std::vector<std::int32_t> vrLineSel, lastWrittenSelection;
    std::uint64_t lastEditCounter = 0, lastLineQueueCounter = 0;
    VrLineKey lineKey;
    bool lineKeyValid = false;
    std::vector<VrVertex> lineTriangles, lineThin;
    // A big drawing's rebuild on its worker, and the key it builds for; the lines above are drawn meanwhile.
    VrLineBuildWorker lineBuilder;
    VrLineKey lineBuildKey;
    // --- faces and surfaces ---
    std::array<std::int64_t, 4> faceKey{-1, -1, -1, -1};
    float faceKeyOpacity = -1.0f;
    bool faceKeyValid = false;
    std::vector<VrVertex> faceTriangles;
    std::int64_t surfaceDisplaySeen = -1;  // the desktop's surface-line publication last copied
    // --- the cloud copy and the selection overlay ---
    std::uint64_t lastPointsGeneration = 0;
    int lastUploadPlan = 0;  // what the last change sent (VrUploadPlan), for the diagnostics
    std::vector<std::uint32_t> overlayList;
    std::vector<std::uint8_t> overlayUploaded;
    std::int64_t overlayGeneration = -1, overlayBuildGeneration = -1;
    bool overlayBuilding = false, overlayNeedsCompact = false;
    std::size_t overlayCursor = 0;
    double lastCompactTime = -1e9;
    // --- the tools: buttons, rings, work plane and guides, snapping ---
    glm::vec3 cloudBoxMin{0}, cloudBoxMax{0};  // the cloud's bounding box, cloud-local
    VrButtons buttons;
    VrRadialState radial;
    VrWorkPlaneState plane;
    VrSnapState snap;
    VrGripDrag gripDrag;
    bool surfaceDragActive = false;
    bool editStrokeActive = false;  // the desktop's mesh edit mode owns the right trigger
    VrMeshEditHeadset meshEditHeadset;
    bool edgeRefineRequest = false;
    // The Edge Finder's lists (session coordinates), the vertices drawn of each, and the last request counts seen
    // (clear, step, automatic run, commit).
    std::vector<OctPoint> edgeProjected;
    std::vector<EdgeSegment> edgePreview;
    std::int32_t edgeProjectedDrawCount = 0, edgePreviewVertexCount = 0;
    std::array<std::uint64_t, 4> edgeRequestsSeen{};
    VrDispatchState dispatch;
    std::vector<std::uint32_t> vrSelectedPointIds;  // the session's copy of the selected drawing points
    std::vector<VrGrip> grips;
    VrBrushState brush;
    VrSurfaceGrab surfaceGrab;
    int hoveredGrip = -1;
    std::vector<VrVertex> guideDashes;
    VrBuffer markerInstanceBuffer;  // one VrMarker per instance
    std::array<VrLineRange, 3> markerRanges{};  // instances of the sphere, the cube and the pyramid
    VkPipeline markerPipeline = VK_NULL_HANDLE;
    VkPipelineLayout markerLayout = VK_NULL_HANDLE;
    glm::mat4 toastPlacement{1};
    std::int64_t dimLinesGeneration = -1;  // the dimensions' revision the dimension lines were built from
    glm::mat4 readoutPose{1};              // the segment-length readout's plate and text
    VrPanelState panels;                   // the rings, guide, wrist HUD and hand menu
    std::vector<VrTextVertex> textScratch;
    std::vector<VrVertex> vertexScratch;
};

// The first values from the cloud, the point grid, and the scale bounds published to the desktop.
void takeInitialValuesFromCloud(VrSession& session, const LoadedOctree& cloud, float initialSize, float pointSize,
                                VrShared& shared);

}  // namespace zelt
