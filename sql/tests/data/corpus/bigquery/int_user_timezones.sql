with sessions as (
    select * from __ref('int_ga4__sessions')
),
user_zones as (
    select * from __ref('stg_app__user_profiles')
)

select
    s.session_key,
    s.user_id,
    z.time_zone,
    s.session_start,
    datetime(s.session_start, z.time_zone) as session_start_local,
    extract(hour from datetime(s.session_start, z.time_zone)) as local_hour,
    extract(dayofweek from datetime(s.session_start, z.time_zone)) as local_weekday,
    timestamp_trunc(s.session_start, hour, 'UTC') as session_hour_utc,
    date_trunc(date(s.session_start), week(monday)) as session_week,
    extract(isoweek from s.session_start) as iso_week,
    format_timestamp('%Y-%m-%dT%H:%M:%S%Ez', s.session_start, z.time_zone) as session_start_iso
from sessions s
left join user_zones z using (user_id)
