/*
 * Registers the cubits behind the window's shell as factories, so nothing here is shared through
 * the container. Whoever requests one has to keep it: a second request gives a separate cubit with
 * its own state.
 */
#include "startup/dependencies/registrations/registrations.h"
#include "core/preferences/preference_store.h"
#include "domain/drafts/usecases/drafts_use_cases.h"
#include "features/call/call_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/settings/settings_cubit.h"
#include "features/theme/theme_cubit.h"

// Theme and chat-sorting settings, the side panel, the call window, the drafts.
void registerShell(Container& c) {
  c.registerFactory<ThemeCubit>([](Container& c) { return std::make_shared<ThemeCubit>(c.get<PreferenceStore>()); });
  c.registerFactory<SettingsCubit>([](Container& c) { return std::make_shared<SettingsCubit>(c.get<PreferenceStore>()); });
  c.registerFactory<InfoPanelCubit>([] { return std::make_shared<InfoPanelCubit>(); });
  c.registerFactory<CallCubit>([] { return std::make_shared<CallCubit>(); });
  // The four draft use cases are looked up on each request, so they must be registered by then.
  c.registerFactory<DraftsCubit>([](Container& c) {
    return std::make_shared<DraftsCubit>(c.get<CreateDraftsUseCase>(), c.get<GetDraftsUseCase>(),
                                         c.get<DeleteDraftUseCase>(), c.get<EditDraftUseCase>());
  });
}
