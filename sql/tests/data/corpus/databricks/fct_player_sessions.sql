with raw_events as (
    select * from __ref('stg_game__events')
),
players as (
    select * from __ref('dim_players')
),
purchases as (
    select * from __ref('stg_game__purchases')
),
levels as (
    select * from __ref('ref_levels')
),

events as (
    select
        player_id,
        event_ts,
        event_type,
        level_id,
        get_json_object(payload, '$.score') as score_text,
        cast(get_json_object(payload, '$.duration_ms') as bigint) as duration_ms,
        lag(event_ts) over (partition by player_id order by event_ts) as previous_ts
    from raw_events
    where event_ts >= date_sub(current_date(), 60)
),

sessionised as (
    select
        *,
        sum(case when previous_ts is null or event_ts > previous_ts + interval 20 minutes then 1 else 0 end)
            over (partition by player_id order by event_ts rows between unbounded preceding and current row) as session_index
    from events
),

sessions as (
    select
        player_id,
        session_index,
        min(event_ts) as session_start,
        max(event_ts) as session_end,
        count_if(event_type = 'level_start') as levels_started,
        count_if(event_type = 'level_complete') as levels_completed,
        max(cast(score_text as int)) as best_score,
        collect_set(level_id) as levels_played,
        sum(duration_ms) / 1000 as play_seconds
    from sessionised
    group by player_id, session_index
)

select
    s.player_id,
    p.country,
    p.platform,
    p.install_date,
    s.session_index,
    s.session_start,
    s.session_end,
    (unix_timestamp(s.session_end) - unix_timestamp(s.session_start)) / 60.0 as session_minutes,
    s.levels_started,
    s.levels_completed,
    try_divide(s.levels_completed, s.levels_started) as completion_rate,
    s.best_score,
    size(s.levels_played) as distinct_levels,
    array_max(transform(s.levels_played, l -> l)) as furthest_level,
    coalesce(sum(pu.amount_usd), 0) as session_revenue,
    datediff(to_date(s.session_start), p.install_date) as days_since_install,
    row_number() over (partition by s.player_id order by s.session_start) = 1 as is_first_session,
    max(lv.difficulty) as max_difficulty
from sessions s
join players p on p.player_id = s.player_id
left join purchases pu
    on pu.player_id = s.player_id
    and pu.purchased_at between s.session_start and s.session_end
left join levels lv on array_contains(s.levels_played, lv.level_id)
group by
    s.player_id, p.country, p.platform, p.install_date, s.session_index, s.session_start,
    s.session_end, s.levels_started, s.levels_completed, s.best_score, s.levels_played, s.play_seconds
