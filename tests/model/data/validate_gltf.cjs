// Validates one glTF or GLB file with the glTF validator and prints the counts the tests compare:
// {"numErrors": N, "totalVertexCount": V, "totalTriangleCount": T}.
// Usage: node validate_gltf.cjs FOLDER_WITH_NODE_MODULES FILE
const path = require('path');
const fs = require('fs');
const validator = require(path.join(process.argv[2], 'node_modules', 'gltf-validator'));
const bytes = new Uint8Array(fs.readFileSync(process.argv[3]));
validator.validateBytes(bytes).then((report) => {
    const info = report.info || {};
    console.log(JSON.stringify({
        numErrors: report.issues.numErrors,
        totalVertexCount: info.totalVertexCount,
        totalTriangleCount: info.totalTriangleCount,
        messages: report.issues.messages.filter((m) => m.severity === 0).map((m) => m.code + ': ' + m.message),
    }));
}).catch((e) => { console.error(String(e)); process.exit(1); });
