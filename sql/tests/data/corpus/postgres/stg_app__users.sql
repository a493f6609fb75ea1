with source as (
    select * from __source('app', 'users')
)

select
    id::bigint as user_id,
    lower(trim(email)) as email,
    nullif(btrim(display_name), '') as display_name,
    created_at::timestamptz as created_at,
    (created_at at time zone 'UTC')::date as signup_date,
    coalesce((settings ->> 'marketing_opt_in')::boolean, false) as marketing_opt_in,
    settings -> 'notifications' ->> 'email' as email_notification_level,
    settings #>> '{locale,language}' as language,
    settings @> '{"beta": true}'::jsonb as is_beta_user,
    settings ? 'theme' as has_theme,
    jsonb_array_length(coalesce(settings -> 'teams', '[]'::jsonb)) as team_count,
    case
        when email ~* '@(gmail|yahoo|outlook|hotmail)\.' then 'personal'
        when email similar to '%@(acme|acme-corp)\.com' then 'internal'
        else 'business'
    end as email_type,
    deleted_at is not null as is_deleted
from source
where id is not null
