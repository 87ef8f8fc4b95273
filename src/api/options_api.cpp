// The public option calls: setting, reading and documenting options by
// identifier and by name, option and tuner files, the reset to defaults and
// the JSON description. Each runs the work of core in the call frame.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/frame.h"
#include "core/options_access.h"
#include "core/options_file.h"
#include "core/options_line.h"
#include "core/options_listing.h"
#include "core/options_tuner.h"
#include "core/output.h"

namespace {

// The option stores refuse while a solve holds the instance, without the
// sticky error: the caller may set the option once the solve has ended.
int refuseWhileSolving(VR_context *vc, const char *publicName)
{
    vrn_printf(vc, "WARNING: Cannot call %s while solving.\n", publicName);
    return VR_RC_ILLEGAL_CALL;
}

// Checks of the setters by name, which refuse during any solve (the run
// instances of the drivers too): 0 to proceed, else the code to return.
int byNameChecks(VR_context *vc, const char *fname)
{
    if (const int rc = vrEnter(vc, fname)) return rc;
    if (vc->solve_called == 1) return refuseWhileSolving(vc, fname);
    return 0;
}

// The rest of the setters by name after their checks: the tuner file option
// reads the file; anything else is one two-token line for the line
// interpreter.
int setByName(VR_context *vc, const char *name, const char *text)
{
    if (name != nullptr && vrnEqualIgnoreCase(name, "tuner_optionsfile")) return VRN_load_tuner_file(vc, text);
    return vrLockedCall(vc, [&] { return vrnStoreOptionLine(vc, name, text); });
}

// The option of that name (deprecated names with their warning) in *spec,
// null for none. 0, or the code of a deep failure.
int findByName(VR_context *vc, const char *name, const ParamSpec **spec)
{
    return vrTrappedCall(vc, [&] {
        *spec = getParamSpecsFromNameBinSearch(vc, name);
        return 0;
    });
}

// The frame of the calls a sticky error does not stop: the readers and the
// writers of files.
template <class Work>
int anyStateCall(VR_context *vc, const char *fname, Work &&work)
{
    if (const int rc = vrEnterAnyState(vc, fname)) return rc;
    return vrTrappedCall(vc, work);
}

}  // namespace

int VRN_set_int_param(VR_context *vc, int id, int value)
{
    if (const int rc = vrEnter(vc, "VRN_set_int_param")) return rc;
    if (vrnOptionsHeldBySolve(vc)) return refuseWhileSolving(vc, "VR_set_int_param");
    return vrLockedCall(vc, [&] { return vrnStoreIntParam(vc, id, value); });
}

int VRN_set_double_param(VR_context *vc, int id, double value)
{
    if (const int rc = vrEnter(vc, "VRN_set_double_param")) return rc;
    if (vrnOptionsHeldBySolve(vc)) return refuseWhileSolving(vc, "VR_set_double_param");
    return vrLockedCall(vc, [&] { return vrnStoreDoubleParam(vc, id, value); });
}

int VRN_set_char_param(VR_context *vc, int id, const char *text)
{
    // A text of blanks and control characters, or one whose first visible
    // character is '#', counts as empty: it could not be written to an
    // option file and read back.
    if (vrnOptionTextWithoutValue(text)) return VRN_OPTION_TEXT_EMPTY;
    if (const int rc = vrEnterAnyState(vc, "VRN_set_char_param")) return rc;
    if (vrnOptionsHeldBySolve(vc)) return refuseWhileSolving(vc, "VR_set_char_param");
    return vrTrappedCall(vc, [&] {
        // Own copy: `text` may be the option's current text, freed by the store.
        const std::string value(text);
        bool readTunerFile = false;
        const int rc = vrLockedCall(vc, [&] { return vrnStoreCharParam(vc, id, value.c_str(), &readTunerFile); });
        // The reader takes the mutex itself.
        if (rc != 0 || !readTunerFile) return rc;
        return VRN_load_tuner_file(vc, value.c_str());
    });
}

int VRN_set_char_param_by_name(VR_context *vc, const char *name, const char *text)
{
    if (const int rc = byNameChecks(vc, "VRN_set_char_param_by_name")) return rc;
    return setByName(vc, name, text);
}

int VRN_set_int_param_by_name(VR_context *vc, const char *name, int value)
{
    if (const int rc = byNameChecks(vc, "VRN_set_int_param_by_name")) return rc;
    char text[20];
    std::snprintf(text, sizeof text, "%d", value);
    return setByName(vc, name, text);
}

int VRN_set_double_param_by_name(VR_context *vc, const char *name, double value)
{
    if (const int rc = byNameChecks(vc, "VRN_set_double_param_by_name")) return rc;
    const ParamSpec *spec = nullptr;
    if (const int rc = findByName(vc, name, &spec)) return rc;
    if (spec == nullptr || spec->type != VRN_PT_DBL) return VR_RC_BAD_VRPTR;
    return vrLockedCall(vc, [&] {
        *getDblParamPtr(&vc->opt, spec) = value;
        return 0;
    });
}

int VRN_set_param_by_name(VR_context *vc, const char *name, double value)
{
    if (const int rc = vrEnter(vc, "VRN_set_param_by_name")) return rc;
    const ParamSpec *spec = nullptr;
    if (const int rc = findByName(vc, name, &spec)) return rc;
    if (spec == nullptr || spec->type == VRN_PT_STR) return VR_RC_BAD_PARAMINPUT;
    if (spec->type == VRN_PT_DBL) return VRN_set_double_param(vc, spec->id, value);
    // Truncation toward zero; a value outside the int range would make the
    // conversion undefined, so it is held at the range's ends.
    if (std::isnan(value)) return VR_RC_BAD_PARAMINPUT;
    double t = std::trunc(value);
    if (t < static_cast<double>(INT32_MIN)) t = static_cast<double>(INT32_MIN);
    if (t > static_cast<double>(INT32_MAX)) t = static_cast<double>(INT32_MAX);
    return VRN_set_int_param(vc, spec->id, static_cast<int>(t));
}

int VRN_get_int_param(VR_context *vc, int id, int *out)
{
    return anyStateCall(vc, "VRN_get_int_param", [&] { return vrnReadIntParam(vc, id, out); });
}

int VRN_get_double_param(VR_context *vc, int id, double *out)
{
    return anyStateCall(vc, "VRN_get_double_param", [&] { return vrnReadDoubleParam(vc, id, out); });
}

int VRN_get_int_param_by_name(VR_context *vc, const char *name, int *out)
{
    if (out) *out = 0;
    return anyStateCall(vc, "VRN_get_int_param_by_name", [&] { return vrnReadIntParamByName(vc, name, out); });
}

int VRN_get_double_param_by_name(VR_context *vc, const char *name, double *out)
{
    if (out) *out = 0.0;
    return anyStateCall(vc, "VRN_get_double_param_by_name", [&] { return vrnReadDoubleParamByName(vc, name, out); });
}

int VRN_get_param_name(VR_context *vc, int id, char *buf, size_t len)
{
    return anyStateCall(vc, "VRN_get_param_name", [&] { return vrnParamName(vc, id, buf, len); });
}

int VRN_get_param_doc(VR_context *vc, int id, char *buf, size_t len)
{
    return anyStateCall(vc, "VRN_get_param_doc", [&] { return vrnParamDoc(vc, id, buf, len); });
}

int VRN_get_param_type(VR_context *vc, int id, int *type)
{
    return anyStateCall(vc, "VRN_get_param_type", [&] { return vrnParamType(vc, id, type); });
}

int VRN_get_num_param_values(VR_context *vc, int id, int *count)
{
    return anyStateCall(vc, "VRN_get_num_param_values", [&] { return vrnParamValueCount(vc, id, count); });
}

// No instance check: the forms by value and by position make it first.
int VRN_get_param_value_doc_gen(VR_context *vc, int id, int key, char *buf, size_t len, int byValue)
{
    return vrTrappedCall(vc, [&] { return vrnParamValueDoc(vc, id, key, buf, len, byValue); });
}

int VRN_get_param_value_doc(VR_context *vc, int id, int value, char *buf, size_t len)
{
    if (const int rc = vrEnterAnyState(vc, "VRN_get_param_value_doc")) return rc;
    return VRN_get_param_value_doc_gen(vc, id, value, buf, len, 1);
}

int VRN_get_param_id(VR_context *vc, const char *name, int *id)
{
    return anyStateCall(vc, "VRN_get_param_id", [&] { return vrnParamId(vc, name, id); });
}

int VRN_get_param_id_from_index(VR_context *vc, int *id, int index)
{
    if (const int rc = vrEnterAnyState(vc, "VRN_get_param_id_from_index")) return rc;
    return vrnParamIdFromIndex(id, index);  // reads the static table only
}

int VRN_load_param_file(VR_context *vc, const char *path)
{
    if (const int rc = vrEnter(vc, "VRN_load_param_file")) return rc;
    if (vc->solve_called == 1) {
        vrn_printf(vc, "ERROR: Cannot call VRN_load_param_file while solving.\n");
        return VR_RC_ILLEGAL_CALL;
    }
    return vrTrappedCall(vc, [&] {
        int tunerRequested = 0;
        const int rc = vrnReadParamFile(vc, path, &tunerRequested);
        if (rc == VR_RC_OPEN_FILE_ERR) return rc;
        bool tunerFailed = false;
        if (tunerRequested && vc->opt.tuner_optionsfile != nullptr) {
            // A copy: reading the tuner file may replace the option's text.
            const std::string tunerPath = vc->opt.tuner_optionsfile;
            tunerFailed = VRN_load_tuner_file(vc, tunerPath.c_str()) != 0;
        }
        return (rc < 0 || tunerFailed) ? VR_RC_BAD_PARAMINPUT : 0;
    });
}

int VRN_save_param_file(VR_context *vc, const char *path)
{
    return anyStateCall(vc, "VRN_save_param_file", [&] { return vrnWriteParamFile(vc, path); });
}

int VRN_load_tuner_file(VR_context *vc, const char *path)
{
    if (const int rc = vrEnter(vc, "VRN_load_tuner_file")) return rc;
    if (vc->solve_called == 1) return refuseWhileSolving(vc, "VRN_load_tuner_file");
    return vrTrappedCall(vc, [&] { return vrnReadTunerFile(vc, path); });
}

int VRN_reset_params_to_defaults(VR_context *vc)
{
    // A sticky error does not stop the reset.
    if (const int rc = vrEnterAnyState(vc, "VRN_reset_params_to_defaults")) return rc;
    return vrLockedCall(vc, [&] {
        vrnResetParamBlock(vc, &vc->opt);
        return 0;
    });
}

// ---- VR_ forms ----

int VR_load_param_file(VR_context *vc, const char *path) { return VRN_load_param_file(vc, path); }
int VR_save_param_file(VR_context *vc, const char *path) { return VRN_save_param_file(vc, path); }
int VR_load_tuner_file(VR_context *vc, const char *path) { return VRN_load_tuner_file(vc, path); }
int VR_reset_params_to_defaults(VR_context *vc) { return VRN_reset_params_to_defaults(vc); }

int VR_set_int_param_by_name(VR_context *vc, const char *name, int value)
{
    return VRN_set_int_param_by_name(vc, name, value);
}
int VR_set_char_param_by_name(VR_context *vc, const char *name, const char *value)
{
    return VRN_set_char_param_by_name(vc, name, value);
}
int VR_set_double_param_by_name(VR_context *vc, const char *name, double value)
{
    return VRN_set_double_param_by_name(vc, name, value);
}
int VR_set_param_by_name(VR_context *vc, const char *name, double value)
{
    return VRN_set_param_by_name(vc, name, value);
}
int VR_set_int_param(VR_context *vc, int id, int value) { return VRN_set_int_param(vc, id, value); }
int VR_set_char_param(VR_context *vc, int id, const char *value) { return VRN_set_char_param(vc, id, value); }
int VR_set_double_param(VR_context *vc, int id, double value) { return VRN_set_double_param(vc, id, value); }

int VR_get_int_param_by_name(VR_context *vc, const char *name, int *value)
{
    return VRN_get_int_param_by_name(vc, name, value);
}
int VR_get_double_param_by_name(VR_context *vc, const char *name, double *value)
{
    return VRN_get_double_param_by_name(vc, name, value);
}
int VR_get_int_param(VR_context *vc, int id, int *value) { return VRN_get_int_param(vc, id, value); }
int VR_get_double_param(VR_context *vc, int id, double *value) { return VRN_get_double_param(vc, id, value); }

int VR_get_param_name(VR_context *vc, int id, char *buf, size_t len) { return VRN_get_param_name(vc, id, buf, len); }
int VR_get_param_doc(VR_context *vc, int id, char *buf, size_t len) { return VRN_get_param_doc(vc, id, buf, len); }
int VR_get_param_type(VR_context *vc, int id, int *type) { return VRN_get_param_type(vc, id, type); }
int VR_get_num_param_values(VR_context *vc, int id, int *count) { return VRN_get_num_param_values(vc, id, count); }
int VR_get_param_value_doc(VR_context *vc, int id, int value, char *buf, size_t len)
{
    return VRN_get_param_value_doc(vc, id, value, buf, len);
}

int VR_get_param_value_doc_from_index(VR_context *vc, int id, int index, char *buf, size_t len)
{
    if (const int rc = vrEnterAnyState(vc, "VR_get_param_value_doc_from_index")) return rc;
    return VRN_get_param_value_doc_gen(vc, id, index, buf, len, 0);
}

int VR_get_param_id(VR_context *vc, const char *name, int *id) { return VRN_get_param_id(vc, name, id); }
int VR_get_param_id_from_index(VR_context *vc, int *id, int index)
{
    return VRN_get_param_id_from_index(vc, id, index);
}

int VR_write_param_desc_file(VR_context *vc, const char *path)
{
    return anyStateCall(vc, "VR_write_param_desc_file", [&] { return writeJsonOptionsDefinition(vc, path); });
}
